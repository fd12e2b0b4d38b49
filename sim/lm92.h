#pragma once
// LM92 model: pointer 0 temperature (read only), 1 configuration (one byte),
// 2 T_HYST, 3 T_CRIT, 4 T_LOW, 5 T_HIGH, 7 manufacturer ID 0x8001 (read only);
// pointer 6 has no register. Temperatures: 13-bit two's complement in
// 0.0625 degree steps in D15..D3. The status flags in D2..D0 stay 0 (no
// window comparator here); the limit registers only hold what is written.
//   chip lm92 bus=0 addr=2 temp=21.5      engineering units (-55..150, rounded)
//   chip lm92 bus=0 msb=0xFF lsb=0xF8     the register bytes as they are
#include "sim/pointer_registers.h"

namespace sim {

class Lm92 : public PointerRegisterChip {
 public:
  Lm92(Board& board, Placement where);
  void configure(const Params& p) override;

 protected:
  Register* reg(std::uint8_t pointer) override;

 private:
  Register regs_[8];
};

}  // namespace sim
