// Text building for the outputs: escaping and the fast number printing that
// must give exactly what printf gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tessad/markup.h"

namespace tessad {
namespace {

TEST(Markup, EscapesTextsForXml) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"a&b<c>d\"e'", "a&amp;b&lt;c&gt;d&quot;e'"},
      {"K\xFC" "che", "K&#xFC;che"},              // ISO-8859-1 letter
      {"K\xC3\xBC" "che", "K\xC3\xBC" "che"},     // the same in UTF-8 stays
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},       // euro sign, three bytes
      {"\xC3", "&#xC3;"},                         // a sequence cut short
      {"\xED\xA0\x80", "&#xED;&#xA0;&#x80;"},     // a surrogate is no character
      {"a\x01" "b\tc\x1F", "ab\tc"},              // controls XML cannot carry
      {"", ""},
  };
  for (auto [in, want] : cases) {
    std::string out = "x";
    append_escaped(out, in);
    EXPECT_EQ(out, std::string("x") + want) << in;
  }
}

TEST(Markup, FixedFloatsPrintAsPrintfDoes) {
  std::string mine;
  char theirs[64];
  auto check = [&](float v, int width, int decimals) {
    mine.clear();
    append_float_fixed(mine, v, width, decimals);
    std::snprintf(theirs, sizeof theirs, "%*.*f", width, decimals, static_cast<double>(v));
    ASSERT_EQ(mine, theirs) << "value " << v << " width " << width << " decimals " << decimals;
  };
  // Ties that round to even, values that round to a negative zero, the
  // sentinel, and what a float cannot hold in the fast path.
  const float special[] = {0.0f, -0.0f, 0.25f, 0.75f, 2.5f, -0.25f, 83.75f, 175.125f, 0.04f, -0.04f, -0.004f,
                           0.005f, 0.015f, 1e-30f, -2048000.0f, 99.95f, 9.995f, 1e15f, -3e20f,
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (float v : special) {
    for (int decimals : {1, 2}) {
      check(v, 4, decimals);
      check(v, 1, decimals);
    }
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-1000.0f, 5000.0f);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int n = 0; n < 200000; ++n) {
    check(coord(rng), 4, 1);
    float any;
    std::uint32_t b = bits(rng);
    std::memcpy(&any, &b, sizeof any);
    check(any, 1, 2);
  }
}

}  // namespace
}  // namespace tessad
