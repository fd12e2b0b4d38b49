#pragma once
// LM92 temperature sensor at 7-bit address 0x48 + index (0..7).
// Temperature register (pointer 0x00): D15 sign, D14..D3 = 12 bits of
// 0.0625 degree, D2..D0 status flags; 13-bit two's complement.
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t kLm92Base = 0x48;

// Register bytes -> hundredths of a degree: 6 x raw + raw / 4, truncated
// toward zero (so -1 gives -6, not -6.25 rounded away).
std::int32_t lm92_hundredths(std::uint8_t msb, std::uint8_t lsb);

// One try: sets the pointer to the temperature register and reads it.
std::int32_t lm92_readt(std::uint8_t bus, std::uint8_t address);
// Up to 3 tries: degrees Celsius, or NO_READING.
double s_lm92_readt(const Target& t);

}  // namespace hw
