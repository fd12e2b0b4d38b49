#pragma once
// PCF8583 clock/calendar and event counter with 256 bytes of register space,
// as fitted on the pulse counter modules QM223 (A0 = 0, 0x50) and QM210
// (A0 = 1, 0x51). From the data sheet: the first byte of a write sets the
// register pointer, further bytes are stored with auto-increment; reads go on
// from the pointer. In event-counter mode (control register 0x00, function
// bits 5..4 = 10) registers 1..3 hold the six-digit BCD count, lowest pair
// first. Keys: count=<0..999999> or r1= r2= r3= raw register bytes.
#include <array>
#include <cstdint>

#include "sim/chip.h"

namespace sim {

class Pcf8583 : public Chip {
 public:
  Pcf8583(Board& board, Placement where, int a0);

  void configure(const Params& p) override;
  bool answers(std::uint8_t address7) const override { return address7 == 0x50 + a0_; }
  bool on_address(bool read) override;
  bool on_write(std::uint8_t byte) override;
  std::uint8_t on_read() override;

  std::uint8_t reg(int i) const { return regs_[static_cast<std::size_t>(i) & 0xFF]; }
  // 123456 -> registers 0x56, 0x34, 0x12.
  static std::array<std::uint8_t, 3> bcd_count(long count);

 private:
  int a0_;
  std::array<std::uint8_t, 256> regs_{};
  std::uint8_t pointer_ = 0;
  bool pointer_next_ = false;  // the next written byte is the register pointer
};

}  // namespace sim
