#pragma once
// HDI0811 barometric pressure sensor model at 7-bit address 0x78: read only
// (the write address is not acknowledged); a read returns the pressure count,
// MSB then LSB, and 0xFF for any byte after. Counts 2731..24575 span
// 800..1100 mbar, linearly.
//   chip hdi0811 bus=1 group=2 port=3 mbar=1013.25
//   chip hdi0811 bus=1 raw=0x3000        the count exactly
#include <cstdint>

#include "sim/chip.h"

namespace sim {

class Hdi0811 : public Chip {
 public:
  Hdi0811(Board& board, Placement where);
  void configure(const Params& p) override;
  bool answers(std::uint8_t address7) const override { return address7 == 0x78; }
  bool on_address(bool read) override;
  bool on_write(std::uint8_t) override { return false; }
  std::uint8_t on_read() override;

  std::uint16_t count() const { return count_; }

 private:
  std::uint16_t count_ = 0;
  int index_ = 0;
};

}  // namespace sim
