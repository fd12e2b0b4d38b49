#pragma once
// BMP085 model at 7-bit address 0x77. Registers: 0xAA..0xBF the eleven
// calibration words (MSB first), 0xD0 chip id 0x55, 0xD1 version, 0xE0 soft
// reset (0xB6), 0xF4 measurement control (bits 7..6 oss, bit 5 SCO while a
// conversion runs), 0xF6..0xF8 result MSB, LSB, XLSB (0x80 0x00 0x00 after
// reset). The first byte written sets the register address, further bytes
// are written from there; reads run on from the address, both incrementing.
// 0x2E starts a temperature conversion (4.5 ms), 0x34 + (oss << 6) a pressure
// conversion (4.5, 7.5, 13.5, 25.5 ms for oss 0..3); the result registers
// change when it ends.
//
// Values: ac1= ... md= calibration words (default: the data sheet's example
// chip), then either temp= and mbar= (found by running the data sheet's
// calculation backwards) or ut= and up= as raw values (up as at oss 3; lower
// settings get it shifted to their width). Knob: busy=1 never ends a conversion.
#include <cstdint>

#include "sim/chip.h"

namespace sim {

class Bmp085 : public Chip {
 public:
  struct Calibration {
    std::int16_t ac1, ac2, ac3;
    std::uint16_t ac4, ac5, ac6;
    std::int16_t b1, b2, mb, mc, md;
  };
  static constexpr Calibration kDataSheetExample{408, -72, -14383, 32741, 32757, 23153, 6190, 4, -32768, -8711, 2868};

  explicit Bmp085(Board& board, Placement where);
  void configure(const Params& p) override;
  bool answers(std::uint8_t address7) const override { return address7 == 0x77; }
  bool on_address(bool read) override;
  bool on_write(std::uint8_t byte) override;
  std::uint8_t on_read() override;

  std::uint16_t ut() const { return ut_; }
  // The raw pressure the chip reports at this oversampling setting.
  std::uint32_t up(int oss) const;
  // The data sheet's calculation: temperature in 0.1 C and pressure in Pa;
  // false where the calibration words would divide by zero.
  static bool compute(const Calibration& c, long ut, long up, int oss, long& tenths, long& pa);

 private:
  std::uint8_t read_register(std::uint8_t reg) const;
  void start(std::uint8_t control);
  void settle();

  Calibration cal_ = kDataSheetExample;
  std::uint16_t ut_ = 0;
  std::int32_t up3_ = 0;  // raw pressure at oss 3
  bool up_raw_ = false;
  double mbar_ = 1013.25;

  std::uint8_t pointer_ = 0;
  bool pointer_next_ = false;
  std::uint8_t control_ = 0;
  std::uint8_t result_[3] = {0x80, 0x00, 0x00};
  std::uint8_t pending_[3] = {0, 0, 0};
  bool converting_ = false;
  std::uint64_t done_at_ = 0;
};

}  // namespace sim
