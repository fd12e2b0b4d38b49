#pragma once
// HDI0811 barometric pressure sensor, fixed 7-bit address 0x78, read only:
// two bytes, a 15-bit count where 2731..24575 spans 800..1100 mbar.
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t kHdi0811Read = 0xF1;

// Raw count -> hundredths of a mbar, computed in double and truncated.
std::int32_t hdi0811_hundredths(std::uint16_t raw);

std::int32_t hdi0811_read(std::uint8_t bus);
// One try: mbar, or NO_READING.
double s_hdi0811_read(const Target& t);

}  // namespace hw
