/*
 * Models the LM92's registers at pointers 0 to 5 and 7 on PointerRegisterChip. The constructor
 * fills the power-up limits and the read-only ID, configure sets the temperature from raw bytes or
 * degrees, and reg leaves pointer 6 empty.
 */
#include "sim/lm92.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

enum : std::uint8_t { kTemp = 0, kConfig = 1, kHyst = 2, kCrit = 3, kLow = 4, kHigh = 5, kId = 7 };

std::uint16_t register_of(double celsius) {
  long sixteenths = std::lround(std::clamp(celsius, -55.0, 150.0) * 16.0);
  // The 13-bit value sits in D15..D3, with D2..D0 left 0: 21.5 C is 344 sixteenths (0x158), and
  // 0x158 << 3 gives 0x0AC0; -0.5 C gives -8 & 0x1FFF = 0x1FF8, which becomes 0xFFC0.
  return static_cast<std::uint16_t>((sixteenths & 0x1FFF) << 3);
}

}  // namespace

Lm92::Lm92(Board& board, Placement where) : PointerRegisterChip(board, std::move(where), 0x48, 0x07) {
  regs_[kTemp] = {0, 2, false};
  regs_[kConfig] = {0, 1, true};
  regs_[kHyst] = {register_of(2.0), 2, true};
  regs_[kCrit] = {register_of(80.0), 2, true};
  regs_[kLow] = {register_of(10.0), 2, true};
  regs_[kHigh] = {register_of(64.0), 2, true};
  regs_[kId] = {0x8001, 2, false};
}

void Lm92::configure(const Params& p) {
  PointerRegisterChip::configure(p);
  if (p.has("msb") || p.has("lsb")) {
    regs_[kTemp].value = static_cast<std::uint16_t>(p.integer("msb", 0, 0, 255) << 8 | p.integer("lsb", 0, 0, 255));
  } else {
    regs_[kTemp].value = register_of(p.number("temp", 20.0));
  }
}

PointerRegisterChip::Register* Lm92::reg(std::uint8_t pointer) {
  // A null register makes reads return 0xFF and drops written bytes. The mask 0x07 bounds every
  // other pointer to 0..7, within regs_.
  if (pointer == 6) return nullptr;
  return &regs_[pointer];
}

}  // namespace sim
