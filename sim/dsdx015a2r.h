#pragma once
// DSDX015A2R pressure sensor model (0 to 15 psi absolute) at 7-bit address
// 0x78: read only (the write address is not acknowledged); a read returns the
// count, MSB then LSB, and 0xFF for any byte after. Counts 410..3686 span
// 0..1034.22 mbar, linearly.
//   chip dsdx015a2r bus=0 mbar=1013.25
//   chip dsdx015a2r bus=0 raw=3686       the count exactly
#include <cstdint>

#include "sim/chip.h"

namespace sim {

class Dsdx015a2r : public Chip {
 public:
  Dsdx015a2r(Board& board, Placement where);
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
