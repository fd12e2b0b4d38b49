#pragma once
// BMP085 barometric pressure sensor, fixed 7-bit address 0x77 (0xEE/0xEF).
// Calibration words at 0xAA..0xBF (MSB first); control register 0xF4 (0x2E
// temperature, 0x34 + (oss << 6) pressure); result at 0xF6 MSB, 0xF7 LSB,
// 0xF8 XLSB. The driver uses oversampling setting 3 (ultra high resolution).
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr int kBmp085Oss = 3;

struct Bmp085Calibration {
  std::int16_t ac1 = 0, ac2 = 0, ac3 = 0;
  std::uint16_t ac4 = 0, ac5 = 0, ac6 = 0;
  std::int16_t b1 = 0, b2 = 0, mb = 0, mc = 0, md = 0;
};

// The data sheet's compensation for oss 3 in 32-bit integers, divisions by
// powers of two truncating toward zero: pressure in Pa. Calibration words
// that would divide by zero (a chip answering zero bytes) give false.
bool bmp085_pressure_pa(const Bmp085Calibration& cal, std::int32_t ut, std::int32_t up, std::int32_t& pa);

// One try: the pressure in Pa (= hundredths of a hPa), or READ_FAILED. The
// calibration words are read anew on every call; when `calibration` is given
// it receives them.
std::int32_t bmp085_read(std::uint8_t bus, Bmp085Calibration* calibration = nullptr);
// One try: hPa, or NO_READING.
double s_bmp085_read(const Target& t, Bmp085Calibration* calibration = nullptr);

}  // namespace hw
