#pragma once
// HDI0811 barometric pressure sensor model at 7-bit address 0x78, read only,
// answering with its pressure count. Counts 2731..24575 span 800..1100 mbar,
// linearly.
//   chip hdi0811 bus=1 group=2 port=3 mbar=1013.25
//   chip hdi0811 bus=1 raw=0x3000        the count exactly
#include "sim/count_chip.h"

namespace sim {

class Hdi0811 : public CountChip {
 public:
  Hdi0811(Board& board, Placement where) : CountChip(board, std::move(where)) {}
  void configure(const Params& p) override;
};

}  // namespace sim
