#pragma once
// The pulse counter modules QM223 (PCF8583 with A0 = 0, 0x50) and QM210
// (A0 = 1, 0x51). The PCF8583 in event-counter mode keeps a six-digit BCD
// count in registers 1..3, least significant pair first.
//   control register 0x00: 0x20 = function mode 10 (event counter), counting
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t PCF8583_BASE = 0x50;
inline constexpr std::uint8_t PCF8583_CONTROL = 0x00;
inline constexpr std::uint8_t PCF8583_EVENT_COUNTER = 0x20;

// Two BCD digits, high nibble first (nibbles above 9 are taken as they are).
constexpr std::int32_t bcd_decode(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
// Registers 1, 2, 3 -> count 0..999999.
constexpr std::int32_t pcf8583_count(std::uint8_t r1, std::uint8_t r2, std::uint8_t r3) {
  return bcd_decode(r1) + 100 * bcd_decode(r2) + 10000 * bcd_decode(r3);
}

// Inner transactions: the count, or READ_FAILED.
std::int32_t qm223_readc(std::uint8_t bus);
std::int32_t qm210_readc(std::uint8_t bus);

// Count / 100 (up to 3 tries), or NO_READING.
double s_qm223_readc(const Target& t);
double s_qm210_readc(const Target& t);

}  // namespace hw
