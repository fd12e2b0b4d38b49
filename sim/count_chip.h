#pragma once
// Pressure sensors that only report a count (HDI0811, DSDX015A2R): 7-bit
// address 0x78, read only (the write address is not acknowledged); a read
// returns the count, MSB then LSB, and 0xFF for any byte after. The chips
// differ in how a pressure becomes a count, which each sets in configure().
#include <cstdint>

#include "sim/chip.h"

namespace sim {

class CountChip : public Chip {
 public:
  bool answers(std::uint8_t address7) const override { return address7 == 0x78; }
  bool on_address(bool read) override;
  bool on_write(std::uint8_t) override { return false; }
  std::uint8_t on_read() override;

  std::uint16_t count() const { return count_; }

 protected:
  CountChip(Board& board, Placement where) : Chip(board, std::move(where)) {}
  // "raw=<count>" sets the count exactly; otherwise `counts` (the chip's
  // conversion of its "mbar") is rounded and cut to 0..max_count.
  void set_count(const Params& p, double counts, long max_count);

 private:
  std::uint16_t count_ = 0;
  int index_ = 0;
};

}  // namespace sim
