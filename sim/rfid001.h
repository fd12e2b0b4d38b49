#pragma once
// The RFID001 tag reader at 0x28. Its firmware takes a command written as
// (0x50) command argument and prepares a one-byte answer for the next read
// (0x51):
//   0xAA 0xF0  poll: status, 0 no tag, 255 reader error, else a tag is there
//   0xB0 i     id byte i; 0..7 the tag id, 8 a check byte (XOR of 0..7)
//   0xAB 0x00  release: answers 0
// Keys: card=<16 hex digits> as the driver prints the id: the digits are the
// id bytes 7, 6, ..., 0, so card=0011223344556677 has byte 7 = 0x00 and
// byte 0 = 0x77. status=<0..255> overrides the status (default 1 with a
// card, 0 without). Fault knob refuse_id=1: the id commands' argument byte
// is not acknowledged.
#include <array>
#include <cstdint>

#include "sim/chip.h"

namespace sim {

class Rfid001 : public Chip {
 public:
  Rfid001(Board& board, Placement where);

  void configure(const Params& p) override;
  bool answers(std::uint8_t address7) const override { return address7 == 0x28; }
  bool on_address(bool read) override;
  bool on_write(std::uint8_t byte) override;
  std::uint8_t on_read() override;
  void outputs(std::vector<std::pair<std::string, std::string>>& out) const override;

  // "0011223344556677" -> id bytes {0x77, 0x66, ..., 0x00}; false unless 16 hex digits.
  static bool parse_card(const std::string& text, std::array<std::uint8_t, 8>& id);

 private:
  std::array<std::uint8_t, 9> id_{};
  std::uint8_t status_ = 0;
  std::array<std::uint8_t, 2> command_{};
  int command_bytes_ = 0;
  std::uint8_t answer_ = 0;
  long releases_ = 0;
  bool refuse_id_ = false;
};

}  // namespace sim
