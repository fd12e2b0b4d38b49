/*
 * Serves one count, set in configure(), as two bytes MSB first and 0xFF after; index_ restarts at
 * each address, so every read begins with the MSB.
 */
#include "sim/count_chip.h"

#include <algorithm>
#include <cmath>

namespace sim {

void CountChip::set_count(const Params& p, double counts, long max_count) {
  if (p.has("raw")) {
    count_ = static_cast<std::uint16_t>(p.integer("raw", 0, 0, 0xFFFF));
    return;
  }
  count_ = static_cast<std::uint16_t>(std::clamp(std::lround(counts), 0L, max_count));
}

bool CountChip::on_address(bool read) {
  index_ = 0;
  // Acknowledging only reads makes the chip refuse its write address.
  return read;
}

std::uint8_t CountChip::on_read() {
  int i = index_++;
  if (i == 0) return static_cast<std::uint8_t>(count_ >> 8);
  if (i == 1) return static_cast<std::uint8_t>(count_);
  return 0xFF;
}

}  // namespace sim
