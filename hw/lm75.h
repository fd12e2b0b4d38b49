#pragma once
// LM75 temperature sensor at 7-bit address 0x48 + index (0..7).
// Temperature register: MSB = D8..D1, LSB bit 7 = D0 (0.5 degree), the rest
// unused; 9-bit two's complement. The pointer register powers up on the
// temperature register and the driver never moves it, so a read is enough.
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t kLm75Base = 0x48;

// Register bytes -> hundredths of a degree (0.5 degree steps).
std::int32_t lm75_hundredths(std::uint8_t msb, std::uint8_t lsb);

// One try: hundredths, or READ_FAILED.
std::int32_t lm75_readt(std::uint8_t bus, std::uint8_t address);
// Up to 3 tries: degrees Celsius, or NO_READING.
double s_lm75_readt(const Target& t);

}  // namespace hw
