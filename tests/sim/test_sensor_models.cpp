// The simulated sensor chips beyond what the drivers ask of them: registers
// and commands of the data sheets that other programs and tests may use.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "hw/bmp085.h"
#include "hw/sht71.h"
#include "sim/ads1100.h"
#include "sim/bmp085.h"
#include "sim/sht71.h"
#include "tests/lib/sim_board.h"

using korvex::test::SimBoard;

namespace {

class SensorModels : public SimBoard {
 protected:
  // Pointer/register write, then n bytes read with a repeated start.
  static std::vector<int> read_from(std::uint8_t addr7, std::uint8_t reg, int n) {
    std::vector<int> out;
    hw::i2c_start(0);
    if (hw::i2c_send(0, static_cast<std::uint8_t>(addr7 << 1), hw::SEND_CHECK) != 0 ||
        hw::i2c_send(0, reg, hw::SEND_CHECK) != 0) {
      hw::i2c_stop(0);
      return out;
    }
    hw::i2c_start(0);
    if (hw::i2c_send(0, static_cast<std::uint8_t>(addr7 << 1 | 1), hw::SEND_CHECK) == 0) {
      for (int i = 0; i < n; ++i) out.push_back(hw::i2c_read(0, i + 1 < n));
    }
    hw::i2c_stop(0);
    return out;
  }
  static bool write_to(std::uint8_t addr7, std::vector<std::uint8_t> bytes) {
    hw::i2c_start(0);
    bool ok = hw::i2c_send(0, static_cast<std::uint8_t>(addr7 << 1), hw::SEND_CHECK) == 0;
    for (std::uint8_t b : bytes) ok = ok && hw::i2c_send(0, b, hw::SEND_CHECK) == 0;
    hw::i2c_stop(0);
    return ok;
  }
  // SHT71: transmission start and a command; whether it was acknowledged.
  static bool sht_command(std::uint8_t command) {
    hw::sht_transmission_start(0);
    return hw::i2c_send(0, command, hw::SEND_CHECK) == 0;
  }
  static std::vector<int> sht_read(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(hw::i2c_read(0, i + 1 < n));
    hw::i2c_stop(0);
    return out;
  }
};

TEST_F(SensorModels, TemperatureSensorRegisters) {
  place("chip lm92 bus=0 temp=25\nchip lm75 bus=0 addr=1 temp=25\n");
  EXPECT_EQ(read_from(0x48, 7, 2), (std::vector<int>{0x80, 0x01}));  // LM92 manufacturer ID
  EXPECT_EQ(read_from(0x48, 0, 4), (std::vector<int>{0x0C, 0x80, 0x0C, 0x80}));  // the register repeats
  // A written limit reads back; the temperature register cannot be written.
  EXPECT_TRUE(write_to(0x49, {0x03, 0x32, 0x80}));
  EXPECT_EQ(read_from(0x49, 3, 2), (std::vector<int>{0x32, 0x80}));
  EXPECT_TRUE(write_to(0x49, {0x00, 0x7F, 0x00}));
  EXPECT_EQ(read_from(0x49, 0, 2), (std::vector<int>{0x19, 0x00}));
}

TEST_F(SensorModels, Sht71StatusRegisterAndResolution) {
  place("chip sht71 bus=0 temp=25 hum=45\n");
  auto* chip = dynamic_cast<sim::Sht71*>(sim::installed_board()->find_chip("sht71", 0, 0, 0));
  ASSERT_NE(chip, nullptr);
  EXPECT_FALSE(sht_command(0x1F));  // no such command: no acknowledge
  hw::i2c_stop(0);
  ASSERT_TRUE(sht_command(0x06));
  EXPECT_EQ(hw::i2c_send(0, 0x01, hw::SEND_CHECK), 0);
  hw::i2c_stop(0);
  ASSERT_TRUE(sht_command(0x07));
  const std::uint8_t status_bytes[] = {0x07, 0x01};
  EXPECT_EQ(sht_read(2), (std::vector<int>{0x01, sim::sht71_crc(status_bytes, 2, 0x01)}));
  // Low resolution: 12-bit temperature, 0.04 degree steps.
  ASSERT_TRUE(sht_command(0x03));
  std::vector<int> t = sht_read(3);
  EXPECT_EQ(t[0] * 256 + t[1], static_cast<int>(std::lround((25 + 39.6) / 0.04)));
  const std::uint8_t t_bytes[] = {0x03, static_cast<std::uint8_t>(t[0]), static_cast<std::uint8_t>(t[1])};
  EXPECT_EQ(t[2], sim::sht71_crc(t_bytes, 3, 0x01));
  // Soft reset: back to 14 bits.
  ASSERT_TRUE(sht_command(0x1E));
  hw::i2c_stop(0);
  EXPECT_EQ(chip->status(), 0);
  EXPECT_NEAR(hw::s_sht71_readt(hw::Target{0, 0, 0, 0}), 25.0, 1e-9);
}

TEST_F(SensorModels, Bmp085RegistersAndConversionTime) {
  place("chip bmp085 bus=0 ut=27898 up=190744\n");
  EXPECT_EQ(read_from(0x77, 0xD0, 1), std::vector<int>{0x55});
  EXPECT_EQ(read_from(0x77, 0xAA, 4), (std::vector<int>{0x01, 0x98, 0xFF, 0xB8}));  // AC1 408, AC2 -72
  EXPECT_EQ(read_from(0x77, 0xF6, 3), (std::vector<int>{0x80, 0x00, 0x00}));
  // Temperature conversion: SCO while it runs, the result after 4.5 ms.
  ASSERT_TRUE(write_to(0x77, {0xF4, 0x2E}));
  EXPECT_EQ(read_from(0x77, 0xF4, 1), std::vector<int>{0x2E | 0x20});
  EXPECT_EQ(read_from(0x77, 0xF6, 2), (std::vector<int>{0x80, 0x00}));
  usleep(6000);
  EXPECT_EQ(read_from(0x77, 0xF6, 2), (std::vector<int>{27898 >> 8, 27898 & 0xFF}));
  // Pressure at oss 0: UP of 16 bits, shifted left by 8.
  ASSERT_TRUE(write_to(0x77, {0xF4, 0x34}));
  usleep(6000);
  EXPECT_EQ(read_from(0x77, 0xF6, 3), (std::vector<int>{23843 >> 8, 23843 & 0xFF, 0}));

  // Engineering values with the example calibration come back through the driver.
  place("chip bmp085 bus=0 temp=20 mbar=950\n");
  EXPECT_NEAR(hw::s_bmp085_read(hw::Target{0, 0, 0, 0}), 950.0, 0.02);
}

TEST_F(SensorModels, Ads1100ContinuousModeAndGain) {
  place("chip ads1100 bus=0 volts=0.5\n");
  // Power-up: continuous, 16 bits, gain 1; ST/BSY reads 0.
  hw::i2c_start(0);
  ASSERT_EQ(hw::i2c_send(0, 0x91, hw::SEND_CHECK), 0);
  std::vector<int> v;
  for (int i = 0; i < 3; ++i) v.push_back(hw::i2c_read(0, i < 2));
  hw::i2c_stop(0);
  EXPECT_EQ(v, (std::vector<int>{0x0C, 0xCD, 0x0C}));  // 32768 x 0.5 / 5 = 3277
  // Gain 8 in 12-bit mode: 2048 x 8 x 0.5 / 5 = 1638.
  ASSERT_TRUE(write_to(0x48, {0x03}));
  hw::i2c_start(0);
  ASSERT_EQ(hw::i2c_send(0, 0x91, hw::SEND_CHECK), 0);
  v = {hw::i2c_read(0, 1), hw::i2c_read(0, 0)};
  hw::i2c_stop(0);
  EXPECT_EQ(v, (std::vector<int>{1638 >> 8, 1638 & 0xFF}));
}

}  // namespace
