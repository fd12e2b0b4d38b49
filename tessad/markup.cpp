/*
 * Builds the text of generated files and publishes it. appendf formats into a growing string.
 * append_escaped copies text with the markup characters escaped: well-formed UTF-8 passes through,
 * and stray high bytes become numeric references. append_float_fixed writes one or two decimals
 * without printf, and publish_file hands the finished text to replace_file_via and logs any
 * failure.
 */
#include "tessad/markup.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "common/log.h"
#include "common/paths.h"
#include "common/replace_file.h"

namespace tessad {
namespace {

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the
// bytes there are no such sequence (a lone ISO-8859-1 letter, say).
int utf8_length(const unsigned char* p) {
  unsigned char c = p[0];
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  // Lead bytes C0 and C1 would only start overlong forms, so two-byte sequences begin at C2. A
  // sequence cut short by the terminator fails at the NUL, and the && chain stops there, so no
  // byte past the end is read.
  if (c >= 0xC2 && c <= 0xDF) return cont(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // No overlong forms, no surrogates.
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3]) ? 4 : 0;
  }
  return 0;
}

}  // namespace

void appendf(std::string& out, const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  // A 256-byte buffer covers most calls. n is the full length without the NUL, so a longer result
  // is formatted a second time straight into the resized string, using the copied list because ap
  // is spent.
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
  } else if (n > 0) {
    std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(n));
    std::vsnprintf(out.data() + old, static_cast<std::size_t>(n) + 1, fmt, again);
  }
  va_end(again);
}

void append_escaped(std::string& out, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    unsigned char c = *p;
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c < 0x20) {
      // Other control bytes are dropped.
      if (c == '\t' || c == '\n' || c == '\r') out.push_back(static_cast<char>(c));
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (int len = utf8_length(p); len > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
      p += len;
      continue;
    } else {
      // A byte that starts no valid sequence, such as a lone 0xE4, becomes "&#xE4;".
      appendf(out, "&#x%02X;", c);
    }
    ++p;
  }
}

void append_float_fixed(std::string& out, float value, int width, int decimals) {
  double d = value;
  double scaled = d * (decimals == 1 ? 10.0 : 100.0);
  // Only one or two decimals take the fast path. Other precisions, infinities, NaN and values too
  // large to scale exactly into an integer go through printf.
  if ((decimals != 1 && decimals != 2) || !std::isfinite(scaled) || std::fabs(scaled) >= 1e15) {
    appendf(out, "%*.*f", width, decimals, d);
    return;
  }
  // Example: 3.14159 with two decimals gives scaled 314.159 and u 314. The fractional digits 4 and
  // 1 are written first, then the dot, then 3, which gives "3.14".
  auto u = static_cast<std::uint64_t>(std::fabs(std::nearbyint(scaled)));
  char buf[40];
  char* end = buf + sizeof buf;
  char* p = end;
  for (int k = 0; k < decimals; ++k) {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  // printf keeps the sign of a negative value that rounds to zero ("-0.0").
  if (std::signbit(d)) *--p = '-';
  // Padding goes on the left, as "%*.*f" does for a positive width.
  for (long pad = width - (end - p); pad > 0; --pad) out.push_back(' ');
  out.append(p, static_cast<std::size_t>(end - p));
}

bool publish_file(const std::string& text, const char* temp, const char* target, const char* name, bool durable) {
  // The web pages may lie on a partition of their own; replace_file_via
  // then writes the text again beside the target instead of copying it.
  switch (korvex::replace_file_via(korvex::rooted(temp), korvex::rooted(target), text, {.durable = durable})) {
    case korvex::Replace::ok:
      return true;
    case korvex::Replace::open_failed:
    case korvex::Replace::owner_differs:
      schreibe_logf(2, "*** ERROR: Could not open file \"%s\" for write", name);
      return false;
    case korvex::Replace::write_failed:
      schreibe_logf(2, "*** ERROR: Could not write file \"%s\"", temp);
      return false;
    case korvex::Replace::rename_failed:
      // A failed rename leaves the switch and is logged below it.
      break;
  }
  schreibe_logf(2, "*** ERROR: Could not move file \"%s\" to \"%s\"", temp, target);
  return false;
}

}  // namespace tessad
