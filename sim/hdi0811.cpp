#include "sim/hdi0811.h"

#include <algorithm>
#include <cmath>

namespace sim {

Hdi0811::Hdi0811(Board& board, Placement where) : Chip(board, std::move(where)) {}

void Hdi0811::configure(const Params& p) {
  Chip::configure(p);
  if (p.has("raw")) {
    count_ = static_cast<std::uint16_t>(p.integer("raw"));
    return;
  }
  double counts = (p.number("mbar", 1013.25) - 800.0) * 21844.0 / 300.0 + 2731.0;
  count_ = static_cast<std::uint16_t>(std::clamp(std::lround(counts), 0L, 0x7FFFL));
}

bool Hdi0811::on_address(bool read) {
  index_ = 0;
  return read;
}

std::uint8_t Hdi0811::on_read() {
  int i = index_++;
  if (i == 0) return static_cast<std::uint8_t>(count_ >> 8);
  if (i == 1) return static_cast<std::uint8_t>(count_);
  return 0xFF;
}

}  // namespace sim
