/*
 * Models the LM75's four registers on top of PointerRegisterChip. The constructor sets each
 * register's width, writability and power-up value, configure loads the temperature from raw bytes
 * or from degrees, and reg maps any pointer onto the four slots.
 */
#include "sim/lm75.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

std::uint16_t nine_bit_register(double celsius) {
  // The value is clamped before rounding, so 200 C stores 125 C; 21.5 C gives 43 half degrees, and
  // 43 << 7 = 0x1580.
  long half_degrees = std::lround(std::clamp(celsius, -55.0, 125.0) * 2.0);
  // Masking to 9 bits keeps the two's complement form of negatives: -25 C gives -50 & 0x1FF =
  // 0x1CE, and 0x1CE << 7 = 0xE700.
  return static_cast<std::uint16_t>((half_degrees & 0x1FF) << 7);
}

}  // namespace

Lm75::Lm75(Board& board, Placement where) : PointerRegisterChip(board, std::move(where), 0x48, 0x03) {
  regs_[0] = {0, 2, false};
  regs_[1] = {0, 1, true};
  regs_[2] = {nine_bit_register(75.0), 2, true};
  regs_[3] = {nine_bit_register(80.0), 2, true};
}

void Lm75::configure(const Params& p) {
  PointerRegisterChip::configure(p);
  if (p.has("msb") || p.has("lsb")) {
    regs_[0].value = static_cast<std::uint16_t>(p.integer("msb", 0, 0, 255) << 8 | p.integer("lsb", 0, 0, 255));
  } else {
    regs_[0].value = nine_bit_register(p.number("temp", 20.0));
  }
}

// The & 3 keeps every pointer within regs_, although the base class has already masked it with
// 0x03.
PointerRegisterChip::Register* Lm75::reg(std::uint8_t pointer) { return &regs_[pointer & 3]; }

}  // namespace sim
