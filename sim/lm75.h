#pragma once
// LM75 model: pointer 0 temperature (read only), 1 configuration (one byte),
// 2 T_HYST (75 C at power-up), 3 T_OS (80 C). Temperatures are 9-bit two's
// complement in 0.5 degree steps, left-aligned in the 16-bit register.
//   chip lm75 bus=0 addr=1 temp=21.5      engineering units (-55..125, rounded)
//   chip lm75 bus=0 msb=0xE7 lsb=0x00     the register bytes as they are
#include "sim/pointer_registers.h"

namespace sim {

class Lm75 : public PointerRegisterChip {
 public:
  Lm75(Board& board, Placement where);
  void configure(const Params& p) override;

 protected:
  Register* reg(std::uint8_t pointer) override;

 private:
  Register regs_[4];
};

}  // namespace sim
