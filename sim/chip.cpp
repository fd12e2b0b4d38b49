// Typed lookups of a chip line's settings and the fault knobs every chip has.
#include "sim/chip.h"

#include <cerrno>
#include <cstdlib>

namespace sim {

std::string Params::text(const std::string& key, const std::string& fallback) const {
  auto it = kv_.find(key);
  return it == kv_.end() ? fallback : it->second;
}

void Params::refuse(const std::string& key, const std::string& value, const char* why) const {
  if (problem_.empty()) problem_ = key + "=" + value + ": " + why;
}

long Params::integer(const std::string& key, long fallback, long lo, long hi) const {
  auto it = kv_.find(key);
  if (it == kv_.end() || it->second.empty()) return fallback;
  const char* s = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  // Base 0 would read "010" as octal; the board file means ten there.
  bool hex = (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ||
             ((s[0] == '-' || s[0] == '+') && s[1] == '0' && (s[2] == 'x' || s[2] == 'X'));
  long v = std::strtol(s, &end, hex ? 16 : 10);
  if (end == s || *end != '\0') {
    refuse(key, it->second, "not a whole number");
    return fallback;
  }
  if (errno == ERANGE || v < lo || v > hi) {
    refuse(key, it->second, "value out of range");
    return fallback;
  }
  return v;
}

double Params::number(const std::string& key, double fallback, double lo, double hi) const {
  auto it = kv_.find(key);
  if (it == kv_.end() || it->second.empty()) return fallback;
  const char* s = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s, &end);
  if (end == s || *end != '\0') {
    refuse(key, it->second, "not a number");
    return fallback;
  }
  // NaN fails both comparisons and is refused with the rest.
  if (errno == ERANGE || !(v >= lo && v <= hi)) {
    refuse(key, it->second, "value out of range");
    return fallback;
  }
  return v;
}

void Chip::configure(const Params& p) {
  faults_.absent = p.integer("absent") != 0;
  faults_.nack_data = p.integer("nack_data") != 0;
  faults_.ff = p.integer("ff") != 0;
  faults_.busy = p.integer("busy") != 0;
}

}  // namespace sim
