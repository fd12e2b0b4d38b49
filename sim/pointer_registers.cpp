/*
 * Runs the pointer-register protocol for the derived sensors. on_address resets the byte position
 * and, for a write, arms the pointer. on_write either latches the masked pointer or collects bytes
 * for the register that reg() returns. on_read sends that register's bytes. The pointer persists,
 * so a read after a pointer-only write reads the chosen register.
 */
#include "sim/pointer_registers.h"

namespace sim {

PointerRegisterChip::PointerRegisterChip(Board& board, Placement where, std::uint8_t base7,
                                         std::uint8_t pointer_mask)
    : Chip(board, std::move(where)), base7_(base7), pointer_mask_(pointer_mask) {}

bool PointerRegisterChip::answers(std::uint8_t address7) const { return address7 == base7_ + (where().addr & 7); }

bool PointerRegisterChip::on_address(bool read) {
  pointer_next_ = !read;
  byte_index_ = 0;
  incoming_ = 0;
  return true;
}

bool PointerRegisterChip::on_write(std::uint8_t byte) {
  if (pointer_next_) {
    // The mask keeps the pointer in the range reg() decodes: with the LM75's 0x03, a pointer byte
    // of 0x05 selects register 1.
    pointer_ = byte & pointer_mask_;
    pointer_next_ = false;
    byte_index_ = 0;
    return true;
  }
  Register* r = reg(pointer_);
  if (r == nullptr) return true;
  incoming_ = static_cast<std::uint16_t>(incoming_ << 8 | byte);
  if (++byte_index_ < r->width) return true;
  // The register takes the bytes once it has all of them; extra bytes start over.
  if (r->writable) r->value = r->width == 1 ? static_cast<std::uint16_t>(incoming_ & 0xFF) : incoming_;
  byte_index_ = 0;
  incoming_ = 0;
  return true;
}

std::uint8_t PointerRegisterChip::on_read() {
  const Register* r = reg(pointer_);
  // A pointer with no register reads as 0xFF.
  if (r == nullptr) return 0xFF;
  std::uint8_t out = r->width == 1 ? static_cast<std::uint8_t>(r->value)
                                   : static_cast<std::uint8_t>(byte_index_ == 0 ? r->value >> 8 : r->value);
  // For a one-byte register the index stays 0. For two bytes it alternates, so a third byte read
  // repeats the MSB.
  byte_index_ = (byte_index_ + 1) % r->width;
  return out;
}

}  // namespace sim
