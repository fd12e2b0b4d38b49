#pragma once
// The board's long is 32 bits: atol saturates at the 32-bit limits there.
// Programs that read numbers from text use this so a host gives the board's
// answer ("3000000000" reads 2147483647, "abc" reads 0).
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace korvex {

inline std::int32_t atol32(const char* text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace korvex
