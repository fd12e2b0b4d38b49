#pragma once
// PCF8574 and PCF8574A 8-bit quasi-bidirectional port expanders.
// Data sheet: one write byte sets the port latch; one read byte returns the
// pin levels (a pin latched 1 is a weak pull-up that an input can pull low).
//   PCF8574  address 0100 A2 A1 A0 (0x20..0x27)
//   PCF8574A address 0111 A2 A1 A0 (0x38..0x3F)
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t PCF8574_BASE = 0x20;
inline constexpr std::uint8_t PCF8574A_BASE = 0x38;

// Address bytes for the 3-bit index (byte arithmetic wraps at 256).
constexpr std::uint8_t pcf8574_write_byte(std::uint8_t address) {
  return static_cast<std::uint8_t>((PCF8574_BASE << 1) + 2 * address);
}
constexpr std::uint8_t pcf8574_read_byte(std::uint8_t address) {
  return static_cast<std::uint8_t>(pcf8574_write_byte(address) + 1);
}
constexpr std::uint8_t pcf8574a_write_byte(std::uint8_t address) {
  return static_cast<std::uint8_t>((PCF8574A_BASE << 1) + 2 * address);
}
constexpr std::uint8_t pcf8574a_read_byte(std::uint8_t address) {
  return static_cast<std::uint8_t>(pcf8574a_write_byte(address) + 1);
}

// Failure results of the retrying reads. The A read's 1 cannot be told from
// a port value of 1; callers live with that.
inline constexpr int PCF8574_READ_FAILED = -2048000;
inline constexpr int PCF8574A_READ_FAILED = 1;

// One try each, on the group/port already selected. Writes: 0 written,
// 1 no acknowledge of the address byte. Reads: port byte or -1.
int pcf8574_write(std::uint8_t bus, std::uint8_t address, std::uint8_t value);
int pcf8574a_write(std::uint8_t bus, std::uint8_t address, std::uint8_t value);
int pcf8574_read(std::uint8_t bus, std::uint8_t address);
int pcf8574a_read(std::uint8_t bus, std::uint8_t address);

// Up to three tries, 50 ms apart, with one trace line per call.
int s_pcf8574_write(const Target& t, std::uint8_t value);
int s_pcf8574a_write(const Target& t, std::uint8_t value);
int s_pcf8574_read(const Target& t);
int s_pcf8574a_read(const Target& t);
// s_pcf8574a_read with the outcome told apart from a port byte of 1: true
// with the byte in `value`, or false after the last failed try (`value`
// untouched). The same bus traffic and trace line.
bool s_pcf8574a_read_checked(const Target& t, std::uint8_t& value);

// The byte pcf8574a_set_bit writes back: the outputs are active low, so "on"
// clears the bit.
constexpr std::uint8_t pcf8574_with_bit(int old_value, int bit, int on) {
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  const auto old = static_cast<std::uint8_t>(old_value);
  return on != 0 ? static_cast<std::uint8_t>(old & ~mask) : static_cast<std::uint8_t>(old | mask);
}

// The on-board PCF8574A#0 that carries the controller's LEDs.
inline constexpr Target kOnboardPcf8574a{.bus = 0, .grp = 0, .port = 0, .speed = 1, .address = 0};

// Read-modify-write of one bit of the on-board PCF8574A#0. Returns the
// write's result; a bit outside 0..7 is refused with 1 and no bus traffic,
// and a failed read with 1 and no write.
int pcf8574a_set_bit(int bit, int on);

}  // namespace hw
