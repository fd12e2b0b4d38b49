// Register bytes to hundredths, with no bus: the arithmetic of every sensor
// driver against hand-computed values and the data sheets' examples.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/values.h"
#include "hw/ads1100.h"
#include "hw/bmp085.h"
#include "hw/dsdx015a2r.h"
#include "hw/hdi0811.h"
#include "hw/lm75.h"
#include "hw/lm92.h"
#include "hw/sht71.h"
#include "tests/hw/bmp085_reference.h"

namespace {

struct TwoBytes {
  std::uint8_t msb, lsb;
  std::int32_t hundredths;
};

TEST(SensorConversions, Lm75NineBitTwosComplement) {
  const TwoBytes cases[] = {
      {0xE7, 0x00, -2500}, {0x19, 0x80, 2550}, {0x00, 0x00, 0},     {0xFF, 0x80, -50},
      {0x7D, 0x00, 12500}, {0xC9, 0x00, -5500}, {0x00, 0x7F, 0},    // unused LSB bits ignored
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hw::lm75_hundredths(c.msb, c.lsb), c.hundredths) << std::hex << int(c.msb) << " " << int(c.lsb);
  }
}

TEST(SensorConversions, Lm92ThirteenBitTruncatesTowardZero) {
  const TwoBytes cases[] = {
      {0xFF, 0xF8, -6},     // raw -1: 6 x -1 + 0
      {0xFF, 0xF0, -12},    // raw -2
      {0xFF, 0xE0, -25},    // raw -4: -24 + -1
      {0x0C, 0x80, 2500},   // raw 400
      {0x0C, 0x87, 2500},   // status bits D2..D0 ignored
      {0x00, 0x08, 6},      // raw 1: 6.25 truncated
      {0xEC, 0x00, -4000},  // raw -640
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hw::lm92_hundredths(c.msb, c.lsb), c.hundredths) << std::hex << int(c.msb) << " " << int(c.lsb);
  }
}

struct Raw {
  std::uint16_t raw;
  std::int32_t hundredths;
};

TEST(SensorConversions, Sht71TemperatureAndHumidity) {
  EXPECT_EQ(hw::sht71_temp_hundredths(6460), 2500);
  EXPECT_EQ(hw::sht71_temp_hundredths(0), -3960);
  const Raw humidity[] = {
      {57, 0},       // 143 x 57 below 8192
      {58, 2},       // first step above the floor
      {1712, 5778},  // last value of the low segment
      {1713, 5773},  // the high segment starts a little lower
      {2000, 6551},
      {3300, 10002},  // limited: 409600 x 20 / 819
      {65535, 10002},
  };
  for (const auto& c : humidity) EXPECT_EQ(hw::sht71_hum_hundredths(c.raw), c.hundredths) << c.raw;
}

TEST(SensorConversions, PressureCounters) {
  const Raw dsdx[] = {
      {410, 0},
      {3686, 103422},
      {2048, 51711},
      {409, -31},
      {16383, 504261},  // the largest 14-bit count still fits the 32-bit product
      // 0xFFFF never reaches the conversion (the driver reads it as "no
      // data"); on its own it wraps the 32-bit product to -1854576842, the
      // same on the board and the host, and truncates toward zero.
      {65535, -566110},
  };
  for (const auto& c : dsdx) EXPECT_EQ(hw::dsdx015a2r_hundredths(c.raw), c.hundredths) << c.raw;
  const Raw hdi[] = {{2731, 80000}, {24575, 110000}, {10000, 89983}, {0, 76249}};
  for (const auto& c : hdi) EXPECT_EQ(hw::hdi0811_hundredths(c.raw), c.hundredths) << c.raw;
}

TEST(SensorConversions, Ads1100ScaleByMode) {
  EXPECT_DOUBLE_EQ(hw::ads1100_scale(4096, 14), 163.84);
  EXPECT_DOUBLE_EQ(hw::ads1100_scale(4096, 16), 40.96);
  EXPECT_DOUBLE_EQ(hw::ads1100_scale(65535, 16), 655.35);
  EXPECT_EQ(hw::ads1100_scale(4096, 15), korvex::NO_READING);
  EXPECT_EQ(hw::ads1100_scale(0, 0), korvex::NO_READING);
}

// The data sheet's worked example, at its own oversampling setting 0: 15.0
// degrees, and 69965 Pa where the sheet prints 69964 (its last step,
// -614 / 16, is floored there; the written procedure truncates toward zero).
TEST(SensorConversions, Bmp085ReferenceMatchesDataSheetExample) {
  const auto& cal = bmp085_ref::kDataSheetCalibration;
  EXPECT_EQ(bmp085_ref::temperature_tenths(cal, 27898), 150);
  EXPECT_EQ(bmp085_ref::pressure_pa(cal, 27898, 23843, 0), 69965);
}

// The driver uses oss 3; it must agree with the reference procedure there.
TEST(SensorConversions, Bmp085CompensationAtOss3) {
  const auto& cal = bmp085_ref::kDataSheetCalibration;
  struct Case {
    std::int32_t ut, up;
  } cases[] = {
      {27898, 190744},  // the example's conditions: 699.64 hPa
      {25000, 260000},  // -12.0 degrees
      {32000, 120000},  // 45.8 degrees, 466 hPa
      {30000, 330000},  // B7 beyond 0x80000000: the divide-first branch
  };
  for (const auto& c : cases) {
    std::int32_t pa = 0;
    ASSERT_TRUE(hw::bmp085_pressure_pa(cal, c.ut, c.up, pa));
    EXPECT_EQ(pa, bmp085_ref::pressure_pa(cal, c.ut, c.up, 3)) << c.ut << " " << c.up;
  }
}

// A chip that answers zero bytes (a transmit-only bus) would divide by zero.
TEST(SensorConversions, Bmp085RefusesCalibrationThatDividesByZero) {
  std::int32_t pa = 0;
  EXPECT_FALSE(hw::bmp085_pressure_pa(hw::Bmp085Calibration{}, 0, 0, pa));
  hw::Bmp085Calibration cal = bmp085_ref::kDataSheetCalibration;
  cal.ac4 = 0;
  EXPECT_FALSE(hw::bmp085_pressure_pa(cal, 27898, 190744, pa));
}

}  // namespace
