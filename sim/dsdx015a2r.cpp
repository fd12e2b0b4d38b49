#include "sim/dsdx015a2r.h"

#include <algorithm>
#include <cmath>

namespace sim {

Dsdx015a2r::Dsdx015a2r(Board& board, Placement where) : Chip(board, std::move(where)) {}

void Dsdx015a2r::configure(const Params& p) {
  Chip::configure(p);
  if (p.has("raw")) {
    count_ = static_cast<std::uint16_t>(p.integer("raw"));
    return;
  }
  double counts = p.number("mbar", 1013.25) * (3686.0 - 410.0) / 1034.22 + 410.0;
  count_ = static_cast<std::uint16_t>(std::clamp(std::lround(counts), 0L, 0x3FFFL));
}

bool Dsdx015a2r::on_address(bool read) {
  index_ = 0;
  return read;
}

std::uint8_t Dsdx015a2r::on_read() {
  int i = index_++;
  if (i == 0) return static_cast<std::uint8_t>(count_ >> 8);
  if (i == 1) return static_cast<std::uint8_t>(count_);
  return 0xFF;
}

}  // namespace sim
