#pragma once
// DSDX015A2R pressure sensor model (0 to 15 psi absolute) at 7-bit address
// 0x78, read only, answering with its count. Counts 410..3686 span
// 0..1034.22 mbar, linearly.
//   chip dsdx015a2r bus=0 mbar=1013.25
//   chip dsdx015a2r bus=0 raw=3686       the count exactly
#include "sim/count_chip.h"

namespace sim {

class Dsdx015a2r : public CountChip {
 public:
  Dsdx015a2r(Board& board, Placement where) : CountChip(board, std::move(where)) {}
  void configure(const Params& p) override;
};

}  // namespace sim
