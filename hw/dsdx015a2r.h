#pragma once
// DSDX015A2R pressure sensor (0 to 15 psi absolute), fixed 7-bit address
// 0x78, read only: two bytes, a count where 410..3686 spans 0..1034.22 mbar.
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t kDsdx015a2rRead = 0xF1;

// Raw count -> hundredths of a mbar: (raw x 103422 - 42403020) / 3276 in
// 32-bit arithmetic (counts beyond the chip's 14 bits wrap as they would on
// the board, instead of being undefined).
std::int32_t dsdx015a2r_hundredths(std::uint16_t raw);

std::int32_t dsdx015a2r_read(std::uint8_t bus);
// One try: mbar, or NO_READING.
double s_dsdx015a2r_read(const Target& t);

}  // namespace hw
