#pragma once
// Temperature sensors with a pointer register (LM75, LM92): the first byte
// written after the address selects a register; further bytes of the same
// write go into it, MSB first. A read returns the selected register's bytes,
// MSB first, and starts over once they are all out. The pointer stays where
// it was last set, across transfers.
#include <cstdint>

#include "sim/chip.h"

namespace sim {

class PointerRegisterChip : public Chip {
 public:
  bool answers(std::uint8_t address7) const override;
  bool on_address(bool read) override;
  bool on_write(std::uint8_t byte) override;
  std::uint8_t on_read() override;

  std::uint8_t pointer() const { return pointer_; }

 protected:
  struct Register {
    std::uint16_t value = 0;
    std::uint8_t width = 2;  // bytes; a one-byte register sits in the low byte
    bool writable = true;
  };

  // pointer_mask: the pointer bits the chip decodes.
  PointerRegisterChip(Board& board, Placement where, std::uint8_t base7, std::uint8_t pointer_mask);
  // The register at a pointer value; null where the chip has none.
  virtual Register* reg(std::uint8_t pointer) = 0;

 private:
  std::uint8_t base7_;
  std::uint8_t pointer_mask_;
  std::uint8_t pointer_ = 0;   // power-up: the temperature register
  bool pointer_next_ = false;  // the next written byte sets the pointer
  int byte_index_ = 0;         // within the register, for reads and writes
  std::uint16_t incoming_ = 0;
};

}  // namespace sim
