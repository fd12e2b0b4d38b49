#pragma once
// The BMP085 data sheet's calculation procedure, written out plainly in 64-bit
// arithmetic as an independent check of the driver's 32-bit version.
#include <cstdint>

#include "hw/bmp085.h"

namespace bmp085_ref {

inline const hw::Bmp085Calibration kDataSheetCalibration{408,   -72,  -14383, 32741, 32757, 23153,
                                                         6190, 4,    -32768, -8711, 2868};

inline std::int64_t b5(const hw::Bmp085Calibration& c, std::int64_t ut) {
  std::int64_t x1 = (ut - c.ac6) * c.ac5 / 32768;
  std::int64_t x2 = std::int64_t{c.mc} * 2048 / (x1 + c.md);
  return x1 + x2;
}

inline std::int64_t temperature_tenths(const hw::Bmp085Calibration& c, std::int64_t ut) {
  return (b5(c, ut) + 8) / 16;
}

inline std::int64_t pressure_pa(const hw::Bmp085Calibration& c, std::int64_t ut, std::int64_t up, int oss) {
  std::int64_t b6 = b5(c, ut) - 4000;
  std::int64_t x1 = c.b2 * (b6 * b6 / 4096) / 2048;
  std::int64_t x2 = c.ac2 * b6 / 2048;
  std::int64_t x3 = x1 + x2;
  std::int64_t b3 = (((c.ac1 * 4 + x3) << oss) + 2) / 4;
  x1 = c.ac3 * b6 / 8192;
  x2 = c.b1 * (b6 * b6 / 4096) / 65536;
  x3 = (x1 + x2 + 2) / 4;
  std::uint64_t b4 = std::uint64_t{c.ac4} * static_cast<std::uint64_t>(x3 + 32768) / 32768;
  std::uint64_t b7 = static_cast<std::uint64_t>(up - b3) * static_cast<std::uint64_t>(50000 >> oss);
  // The data sheet keeps B7 x 2 inside 32 bits this way.
  std::int64_t p = static_cast<std::int64_t>(b7 < 0x80000000u ? b7 * 2 / b4 : b7 / b4 * 2);
  x1 = (p / 256) * (p / 256);
  x1 = x1 * 3038 / 65536;
  x2 = -7357 * p / 65536;
  return p + (x1 + x2 + 3791) / 16;
}

}  // namespace bmp085_ref
