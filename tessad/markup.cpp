#include "tessad/markup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "common/fd.h"
#include "common/log.h"
#include "common/paths.h"

namespace tessad {
namespace {

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the
// bytes there are no such sequence (a lone ISO-8859-1 letter, say).
int utf8_length(const unsigned char* p) {
  unsigned char c = p[0];
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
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

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

enum class Write { ok, open_failed, write_failed };

// The whole text into a new file at path, synced when durable; a file that
// could not be written whole is removed again.
Write write_new_file(const std::string& path, const std::string& text, bool durable) {
  korvex::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return Write::open_failed;
  bool written = write_all(fd.get(), text.data(), text.size()) && (!durable || ::fsync(fd.get()) == 0);
  fd.reset();
  if (written) return Write::ok;
  std::remove(path.c_str());
  return Write::write_failed;
}

// A target on another file system than its temporary file (the web pages on
// a partition of their own) cannot take the rename. A copy there would let a
// reader see half a file, so the text goes to a second temporary file beside
// the target, which is renamed in turn.
bool move_into_place(const std::string& from, const std::string& to, const std::string& text, bool durable) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  std::string beside = to + ".tmp";
  bool moved = write_new_file(beside, text, durable) == Write::ok && std::rename(beside.c_str(), to.c_str()) == 0;
  if (!moved) std::remove(beside.c_str());
  std::remove(from.c_str());
  return moved;
}

}  // namespace

void appendf(std::string& out, const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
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
      if (c == '\t' || c == '\n' || c == '\r') out.push_back(static_cast<char>(c));
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (int len = utf8_length(p); len > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
      p += len;
      continue;
    } else {
      appendf(out, "&#x%02X;", c);
    }
    ++p;
  }
}

void append_float_fixed(std::string& out, float value, int width, int decimals) {
  double d = value;
  double scaled = d * (decimals == 1 ? 10.0 : 100.0);
  if ((decimals != 1 && decimals != 2) || !std::isfinite(scaled) || std::fabs(scaled) >= 1e15) {
    appendf(out, "%*.*f", width, decimals, d);
    return;
  }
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
  for (long pad = width - (end - p); pad > 0; --pad) out.push_back(' ');
  out.append(p, static_cast<std::size_t>(end - p));
}

bool publish_file(const std::string& text, const char* temp, const char* target, const char* name, bool durable) {
  std::string temp_path = korvex::rooted(temp);
  std::string target_path = korvex::rooted(target);
  // A full disk must not replace a good file with a cut one.
  Write w = write_new_file(temp_path, text, durable);
  if (w == Write::open_failed) {
    schreibe_logf(2, "*** ERROR: Could not open file \"%s\" for write", name);
    return false;
  }
  if (w == Write::write_failed) {
    schreibe_logf(2, "*** ERROR: Could not write file \"%s\"", temp);
    return false;
  }
  if (!move_into_place(temp_path, target_path, text, durable)) {
    schreibe_logf(2, "*** ERROR: Could not move file \"%s\" to \"%s\"", temp, target);
    return false;
  }
  return true;
}

}  // namespace tessad
