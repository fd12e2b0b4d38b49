// The remote page reader. Input: path, NUL, page text. Whatever another
// unit's page holds, the value taken from it is a terminated text without
// control characters, and when it reads as a number that number is finite
// and held whole by every value representation (the no-value text is such
// a number too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/values.h"
#include "tessad/remote.h"
#include "tests/fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t a = in.find('\0');
  if (a == std::string_view::npos) return 0;
  std::string path(in.substr(0, a));
  std::string page(in.substr(a + 1));

  char out[256];
  std::memset(out, 'x', sizeof out);
  tessad::read_remote_value(page.c_str(), path.c_str(), out, sizeof out);
  const void* end = std::memchr(out, '\0', sizeof out);
  FUZZ_CHECK(end != nullptr);
  for (const char* p = out; *p != '\0'; ++p) {
    auto c = static_cast<unsigned char>(*p);
    FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  }
  char* stop = nullptr;
  double v = std::strtod(out, &stop);
  if (stop != out) FUZZ_CHECK(korvex::representable(v));
  FUZZ_CHECK(korvex::representable(std::atof(out)));
  return 0;
}
