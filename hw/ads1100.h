#pragma once
// ADS1100 16-bit delta-sigma converter at 7-bit address 0x48 + index (0..7).
// A read returns the output register (high, low) and then the configuration
// register: bit 7 ST/BSY (1 while a single conversion runs), bit 4 SC (single
// conversion), bits 3..2 data rate, bits 1..0 gain.
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t kAds1100Base = 0x48;
inline constexpr std::uint8_t kAds1100Config16 = 0x9C;  // single, 16 bit, 8 SPS, gain 1
inline constexpr std::uint8_t kAds1100Config14 = 0x94;  // single, 14 bit, 32 SPS, gain 1
inline constexpr int kAds1100Polls = 15;                // 10 ms apart

// Converter count -> the wrapper's result: mode 16 count / 100, mode 14
// count / 100 x 4 (14-bit codes scaled to the 16-bit range); NO_READING for
// any other mode.
double ads1100_scale(std::int32_t count, std::uint8_t mode);

// One try: starts a single conversion in the given mode (14 or 16; any other
// mode sends no configuration), polls for its end and returns the unsigned
// count, or READ_FAILED.
std::int32_t ads1100_read(std::uint8_t bus, std::uint8_t address, std::uint8_t mode);
// Up to 3 tries: the scaled count, or NO_READING.
double s_ads1100_read(const Target& t, std::uint8_t mode);

}  // namespace hw
