// Sensor chip drivers against their simulated chips: the same pin edges the
// board would see, answered by models written from the data sheets.
#include <cmath>
#include <functional>
#include <string>

#include "common/values.h"
#include "hw/ads1100.h"
#include "hw/bmp085.h"
#include "hw/dsdx015a2r.h"
#include "hw/hdi0811.h"
#include "hw/lm75.h"
#include "hw/lm92.h"
#include "hw/pcf8574.h"
#include "hw/sht71.h"
#include "sim/sht71.h"
#include "tests/hw/bmp085_reference.h"
#include "tests/lib/sim_board.h"

using korvex::NO_READING;
using korvex::test::SimBoard;

namespace {

struct Case {
  const char* board;
  std::function<double()> read;
  double expected;
};

class SensorDrivers : public SimBoard {
 protected:
  void run_table(const Case* cases, std::size_t n, double tolerance = 1e-9) {
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(cases[i].board);
      place(std::string(cases[i].board) + "\n");
      EXPECT_NEAR(cases[i].read(), cases[i].expected, tolerance);
    }
  }
};

TEST_F(SensorDrivers, TemperatureChips) {
  const Case cases[] = {
      {"chip lm75 bus=0 msb=0xE7 lsb=0x00", [] { return hw::s_lm75_readt(hw::Target{0, 0, 0, 0, 0}); }, -25.0},
      {"chip lm75 bus=0 addr=1 msb=0x19 lsb=0x80", [] { return hw::s_lm75_readt(hw::Target{0, 0, 0, 0, 1}); }, 25.5},
      {"chip lm75 bus=1 group=5 port=3 addr=7 temp=21.5", [] { return hw::s_lm75_readt(hw::Target{1, 5, 3, 0, 7}); }, 21.5},
      {"chip lm75 bus=2 temp=-10.2", [] { return hw::s_lm75_readt(hw::Target{2, 0, 0, 0, 0}); }, -10.0},
      {"chip lm92 bus=0 msb=0xFF lsb=0xF8", [] { return hw::s_lm92_readt(hw::Target{0, 0, 0, 0, 0}); }, -0.06},
      {"chip lm92 bus=1 group=2 port=6 addr=3 temp=21.5", [] { return hw::s_lm92_readt(hw::Target{1, 2, 6, 0, 3}); }, 21.5},
      {"chip lm92 bus=0 temp=-40.0625", [] { return hw::s_lm92_readt(hw::Target{0, 0, 0, 0, 0}); }, -40.06},
      // Slower bus timing changes nothing but the pace.
      {"chip lm75 bus=0 temp=30", [] { return hw::s_lm75_readt(hw::Target{0, 0, 0, 3, 0}); }, 30.0},
  };
  run_table(cases, std::size(cases));
}

// The LM92 driver sets the pointer itself, so a pointer left elsewhere by
// another program does not turn the ID register into a temperature.
TEST_F(SensorDrivers, Lm92SetsItsPointer) {
  place("chip lm92 bus=0 temp=25\n");
  hw::i2c_start(0);
  ASSERT_EQ(hw::i2c_send(0, 0x90, hw::SEND_CHECK), 0);
  ASSERT_EQ(hw::i2c_send(0, 0x07, hw::SEND_CHECK), 0);
  hw::i2c_stop(0);
  EXPECT_NEAR(hw::s_lm92_readt(hw::Target{0, 0, 0, 0, 0}), 25.0, 1e-9);
  // The LM75 driver trusts the pointer: left at T_OS it reads 80 degrees.
  place("chip lm75 bus=0 temp=25\n");
  hw::i2c_start(0);
  ASSERT_EQ(hw::i2c_send(0, 0x90, hw::SEND_CHECK), 0);
  ASSERT_EQ(hw::i2c_send(0, 0x03, hw::SEND_CHECK), 0);
  hw::i2c_stop(0);
  EXPECT_NEAR(hw::s_lm75_readt(hw::Target{0, 0, 0, 0, 0}), 80.0, 1e-9);
}

TEST_F(SensorDrivers, Sht71Blocking) {
  const Case cases[] = {
      {"chip sht71 bus=0 raw_t=6460", [] { return hw::s_sht71_readt(hw::Target{0, 0, 0, 0}); }, 25.0},
      {"chip sht71 bus=0 raw_h=3300", [] { return hw::s_sht71_readh(hw::Target{0, 0, 0, 0}); }, 100.02},
      {"chip sht71 bus=0 raw_h=57", [] { return hw::s_sht71_readh(hw::Target{0, 0, 0, 0}); }, 0.0},
      {"chip sht71 bus=1 group=4 port=1 temp=21.37", [] { return hw::s_sht71_readt(hw::Target{1, 4, 1, 0}); }, 21.37},
      {"chip sht71 bus=2 temp=-5", [] { return hw::s_sht71_readt(hw::Target{2, 0, 0, 1}); }, -5.0},
  };
  run_table(cases, std::size(cases));
  // Humidity goes through the data sheet's curve one way and the driver's
  // straight-line approximation the other: close, not exact.
  place("chip sht71 bus=0 temp=25 hum=45\n");
  EXPECT_NEAR(hw::s_sht71_readh(hw::Target{0, 0, 0, 0}), 45.0, 1.0);
  place("chip sht71 bus=0 temp=25 hum=80\n");
  EXPECT_NEAR(hw::s_sht71_readh(hw::Target{0, 0, 0, 0}), 80.0, 1.5);
}

// Counts the delay clock's reads: every bus primitive waits on it at speed 1.
unsigned g_ticks = 0;
std::uint32_t counting_clock() { return ++g_ticks; }

TEST_F(SensorDrivers, Sht71NonWaitingPairFollowsThePhase) {
  place("chip sht71 bus=0 raw_t=6460 raw_h=3300\n");
  hw::sht71_reset();
  std::uint16_t phase = 0;
  hw::set_delay_clock(counting_clock);
  auto* chip = dynamic_cast<sim::Sht71*>(sim::installed_board()->find_chip("sht71", 0, 0, 0));
  ASSERT_NE(chip, nullptr);

  // Temperature phase, four cycles as the daemon runs them: start (returning
  // the cache, 0 at first), collect, start, collect.
  phase = 0;
  const double temperature[] = {0.0, 25.0, 25.0, 25.0};
  const int commands[] = {1, 1, 2, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 1}, phase), temperature[i]) << i;
    EXPECT_EQ(chip->commands(), commands[i]) << i;
  }

  // Humidity's phase: the temperature call answers from its cache and the
  // wires stay quiet.
  phase = 1;
  unsigned before = g_ticks;
  EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 1}, phase), 25.0);
  EXPECT_EQ(g_ticks, before);
  EXPECT_EQ(hw::s_sht71_readh_nw(hw::Target{0, 0, 0, 1}, phase), 0.0);
  EXPECT_EQ(chip->last_command(), 0x05);
  EXPECT_EQ(hw::s_sht71_readh_nw(hw::Target{0, 0, 0, 1}, phase), 100.02);
  EXPECT_EQ(chip->commands(), 3);
  hw::set_delay_clock(nullptr);
}

// Two sensors polled in turn each keep their own measurement in flight and
// their own cache.
TEST_F(SensorDrivers, Sht71NonWaitingStateIsKeptPerSensor) {
  place("chip sht71 bus=1 group=0 port=1 raw_t=6460\nchip sht71 bus=1 group=0 port=2 raw_t=5960\n");
  hw::sht71_reset();
  const hw::Target first{1, 0, 1, 0}, second{1, 0, 2, 0};
  for (double expected : {0.0, 25.0, 25.0}) EXPECT_EQ(hw::s_sht71_readt_nw(first, 0), expected);
  for (double expected : {0.0, 20.0, 20.0}) EXPECT_EQ(hw::s_sht71_readt_nw(second, 0), expected);
  EXPECT_EQ(hw::s_sht71_readt_nw(first, 1), 25.0);
  EXPECT_EQ(hw::s_sht71_readt_nw(second, 1), 20.0);
  EXPECT_EQ(log().find("[3]"), std::string::npos);
}

// A call outside the phase forgets a started measurement: back in the phase
// the next call starts anew instead of collecting.
TEST_F(SensorDrivers, Sht71NonWaitingForgetsAStartOutsideThePhase) {
  // The measurement is still running when the phase changes.
  place("chip sht71 bus=0 raw_t=6460 conv_ms=60000\n");
  hw::sht71_reset();
  std::uint16_t phase = 0;
  auto* chip = dynamic_cast<sim::Sht71*>(sim::installed_board()->find_chip("sht71", 0, 0, 0));
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 0}, phase), 0.0);
  phase = 1;
  EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 0}, phase), 0.0);
  phase = 0;
  EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 0}, phase), 0.0);
  EXPECT_EQ(chip->commands(), 2);
  EXPECT_EQ(log().find("[3]"), std::string::npos);
}

// The daemon's first temperature phase has three cycles: start, collect,
// start. The sensor then holds its uncollected result with DATA low, where it
// would hide the next transmission start and garble the humidity reading.
TEST_F(SensorDrivers, Sht71NonWaitingDropsAnUncollectedResult) {
  place("chip sht71 bus=0 raw_t=6460 raw_h=1500\n");
  hw::sht71_reset();
  std::uint16_t phase = 0;
  for (double expected : {0.0, 25.0, 25.0}) EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 0}, phase), expected);
  phase = 1;
  EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 0}, phase), 25.0);
  for (double expected : {0.0, 50.38, 50.38, 50.38}) EXPECT_EQ(hw::s_sht71_readh_nw(hw::Target{0, 0, 0, 0}, phase), expected);
  phase = 0;
  for (double expected : {25.0, 25.0}) EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 0}, phase), expected);
  EXPECT_EQ(log().find("[3]"), std::string::npos);
}

TEST_F(SensorDrivers, Sht71NonWaitingCachesFailures) {
  place("chip sht71 bus=0 raw_t=6460 absent=1\n");
  hw::sht71_reset();
  std::uint16_t phase = 0;
  EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 0}, phase), NO_READING);
  // Outside the phase the failure is what the cache holds.
  phase = 1;
  EXPECT_EQ(hw::s_sht71_readt_nw(hw::Target{0, 0, 0, 0}, phase), NO_READING);
  EXPECT_EQ(count(log(), "[3]sht71_readt_nw ERROR:no ACK from SHT71\n"), 1);
  EXPECT_NE(log().find("[4]s_sht71_readt_nw(grp=0, port=0, speed=0) (RW=-2048000.00, tries=1)\n"),
            std::string::npos);
}

TEST_F(SensorDrivers, PressureChips) {
  const Case cases[] = {
      {"chip dsdx015a2r bus=0 raw=410", [] { return hw::s_dsdx015a2r_read(hw::Target{0, 0, 0, 0}); }, 0.0},
      {"chip dsdx015a2r bus=0 raw=3686", [] { return hw::s_dsdx015a2r_read(hw::Target{0, 0, 0, 0}); }, 1034.22},
      {"chip dsdx015a2r bus=1 group=7 port=7 mbar=517.11", [] { return hw::s_dsdx015a2r_read(hw::Target{1, 7, 7, 0}); }, 517.11},
      {"chip hdi0811 bus=0 raw=2731", [] { return hw::s_hdi0811_read(hw::Target{0, 0, 0, 0}); }, 800.0},
      {"chip hdi0811 bus=0 raw=24575", [] { return hw::s_hdi0811_read(hw::Target{0, 0, 0, 0}); }, 1100.0},
  };
  run_table(cases, std::size(cases));
  EXPECT_NE(log().find("[4]hdi0811_read (RW=80000)\n"), std::string::npos);
  place("chip hdi0811 bus=2 mbar=1013.25\n");
  EXPECT_NEAR(hw::s_hdi0811_read(hw::Target{2, 0, 0, 0}), 1013.25, 0.02);
}

TEST_F(SensorDrivers, Bmp085MatchesTheDataSheetProcedure) {
  place("chip bmp085 bus=0 ut=27898 up=190744\n");
  const auto& cal = bmp085_ref::kDataSheetCalibration;
  hw::Bmp085Calibration read{};
  EXPECT_NEAR(hw::s_bmp085_read(hw::Target{0, 0, 0, 0}, &read), bmp085_ref::pressure_pa(cal, 27898, 190744, 3) / 100.0,
              1e-9);
  EXPECT_EQ(read.ac4, 32741);
  EXPECT_EQ(read.mb, -32768);
  EXPECT_EQ(read.md, 2868);

  // Other calibration words, engineering values: the model runs the sheet's
  // procedure backwards, the driver forwards.
  place("chip bmp085 bus=1 group=1 port=2 ac1=7911 ac2=-934 ac3=-14306 ac4=31567 ac5=25671 ac6=18974 "
        "b1=5498 b2=46 mc=-11075 md=2432 temp=22.5 mbar=1013.25\n");
  EXPECT_NEAR(hw::s_bmp085_read(hw::Target{1, 1, 2, 0}, &read), 1013.25, 0.02);
  EXPECT_EQ(read.ac1, 7911);
  EXPECT_EQ(read.ac6, 18974);
}

TEST_F(SensorDrivers, Ads1100ModesAndBusyConverter) {
  const Case cases[] = {
      {"chip ads1100 bus=0 count=0x1000", [] { return hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 14); }, 163.84},
      {"chip ads1100 bus=0 addr=4 count=0x1000", [] { return hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 4}, 16); }, 40.96},
      {"chip ads1100 bus=0 count=0x1000", [] { return hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 12); }, NO_READING},
      // 1.25 V of 5 V in 14-bit mode: code 2048, x 4 / 100.
      {"chip ads1100 bus=1 group=6 port=0 volts=1.25", [] { return hw::s_ads1100_read(hw::Target{1, 6, 0, 0, 0}, 14); }, 81.92},
      {"chip ads1100 bus=0 volts=2.5 conv_us=0", [] { return hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 16); }, 163.84},
  };
  run_table(cases, std::size(cases));

  place("chip ads1100 bus=0 count=0x1000 busy=1\n");
  EXPECT_EQ(hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 14), NO_READING);
  EXPECT_EQ(log().find("[3]"), std::string::npos);
  EXPECT_NE(log().find("[4]s_ads1100_read(grp=0, port=0, speed=0) (RW=-2048000.00, tries=3)\n"),
            std::string::npos);
}

// The analog modules pick their input with an expander write just before the
// conversion: PCF8574 #2 bits 7..5 (internal), #5 bits 2..0 (external), or
// the power meter's PB20..PB22.
TEST_F(SensorDrivers, Ads1100BehindMultiplexers) {
  place(
      "chip pcf8574 bus=0 addr=2\n"
      "chip ads1100 bus=0 mux=int count0=100 count1=200 count2=300 count3=400\n"
      "chip pcf8574 bus=1 group=3 port=4 addr=5\n"
      "chip ads1100 bus=1 group=3 port=4 mux=ext count5=555 count6=666\n");
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(hw::s_pcf8574_write(hw::Target{0, 0, 0, 0, 2}, static_cast<std::uint8_t>(k * 32 + 31)), 0);
    EXPECT_NEAR(hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 14), (k + 1) * 4.0, 1e-9) << k;
  }
  for (int k : {6, 5}) {
    ASSERT_EQ(hw::s_pcf8574_write(hw::Target{1, 3, 4, 0, 5}, static_cast<std::uint8_t>(k)), 0);
    EXPECT_NEAR(hw::s_ads1100_read(hw::Target{1, 3, 4, 0, 0}, 14), k * 111 * 4 / 100.0, 1e-9) << k;
  }

  place("chip ads1100 bus=0 mux=gpio count3=3000 count7=7000\n");
  for (std::uint8_t pin : {20, 21, 22}) hw::gpio_make_output(hw::PIO_B, pin);
  hw::gpio_write(hw::PIO_B, 20, 1);
  hw::gpio_write(hw::PIO_B, 21, 1);
  hw::gpio_write(hw::PIO_B, 22, 0);
  EXPECT_NEAR(hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 14), 120.0, 1e-9);
  hw::gpio_write(hw::PIO_B, 22, 1);
  EXPECT_NEAR(hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 14), 280.0, 1e-9);
}

// Missing chips and chips that answer 0xFF: the failure value, the level-3
// text of the failing step, and the number of failed tries in the trace.
TEST_F(SensorDrivers, FailurePaths) {
  struct Failure {
    const char* board;
    std::function<double()> read;
    const char* text;
    int texts;
    const char* trace;
  };
  const Failure cases[] = {
      {"chip lm75 bus=0 addr=1", [] { return hw::s_lm75_readt(hw::Target{0, 0, 0, 0, 0}); },
       "[3]lm75_readt ERROR:no ack1 from LM75\n", 3, "s_lm75_readt(grp=0, port=0, speed=0) (RW=-2048000.00, tries=3)"},
      {"chip lm75 bus=0 ff=1", [] { return hw::s_lm75_readt(hw::Target{0, 0, 0, 0, 0}); },
       "[3]lm75_readt ERROR:no data from LM75\n", 3, "tries=3"},
      {"chip lm92 bus=0 absent=1", [] { return hw::s_lm92_readt(hw::Target{0, 0, 0, 0, 0}); },
       "[3]lm92_readt ERROR:no ack1 from LM92\n", 3, "s_lm92_readt(grp=0, port=0, speed=0) (RW=-2048000.00, tries=3)"},
      {"chip lm92 bus=0 nack_data=1", [] { return hw::s_lm92_readt(hw::Target{0, 0, 0, 0, 0}); },
       "[3]lm92_readt ERROR:no ack2 from LM92\n", 3, "tries=3"},
      {"chip lm92 bus=0 ff=1", [] { return hw::s_lm92_readt(hw::Target{0, 0, 0, 0, 0}); },
       "[3]lm92_readt_np ERROR:no data from LM92\n", 3, "tries=3"},
      {"chip ads1100 bus=0 addr=3", [] { return hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 2}, 14); },
       "[3]ads1100_read ERROR:no ack0 from ADS1100_AD2\n", 3, "tries=3"},
      {"chip ads1100 bus=0 nack_data=1", [] { return hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 16); },
       "[3]ads1100_read ERROR:no ack1 from ADS1100_AD0\n", 3, "tries=3"},
      {"chip ads1100 bus=0 count=0xFFFF", [] { return hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 14); },
       "[3]ads1100_read ERROR:no data from ADS1100_AD0\n", 3, "tries=3"},
      // All 0xFF includes the configuration byte: busy for ever, no message.
      {"chip ads1100 bus=0 ff=1", [] { return hw::s_ads1100_read(hw::Target{0, 0, 0, 0, 0}, 14); }, "[3]", 0, "tries=3"},
      {"chip sht71 bus=0 absent=1", [] { return hw::s_sht71_readt(hw::Target{0, 0, 0, 0}); },
       "[3]sht71_readt ERROR:no ACK from SHT71\n", 1, "s_sht71_readt(grp=0, port=0, speed=0) (RW=-2048000.00, tries=1)"},
      {"chip sht71 bus=0 ff=1", [] { return hw::s_sht71_readh(hw::Target{0, 0, 0, 0}); },
       "[3]sht71_readh ERROR:no data from SHT71\n", 1, "tries=1"},
      {"chip sht71 bus=0 busy=1", [] { return hw::s_sht71_readt(hw::Target{0, 0, 0, 0}); },
       "[3]sht71_readt ERROR:no data from SHT71\n", 1, "tries=1"},
      {"chip bmp085 bus=0 absent=1", [] { return hw::s_bmp085_read(hw::Target{0, 0, 0, 0}); },
       "[3]bmp085_read ERROR:no ACK011 from BMP085\n", 1, "s_bmp085_read(grp=0, port=0, speed=0) (RW=-2048000.00, tries=1)"},
      {"chip bmp085 bus=0 ff=1", [] { return hw::s_bmp085_read(hw::Target{0, 0, 0, 0}); },
       "[3]bmp085_read ERROR:no valid AC1 data from BMP085\n", 1, "tries=1"},
      {"chip bmp085 bus=0 b1=-1 ac1=1", [] { return hw::s_bmp085_read(hw::Target{0, 0, 0, 0}); },
       "[3]bmp085_read ERROR:no valid B6 data from BMP085\n", 1, "tries=1"},
      {"chip bmp085 bus=0 ac4=0", [] { return hw::s_bmp085_read(hw::Target{0, 0, 0, 0}); },
       "[3]bmp085_read ERROR:unusable calibration data from BMP085\n", 1, "tries=1"},
      {"chip hdi0811 bus=0 absent=1", [] { return hw::s_hdi0811_read(hw::Target{0, 0, 0, 0}); },
       "[3]hdi0811_read ERROR:no ACK from HDI0811\n", 1, "[4]hdi0811_read (RW=-204800000)"},
      {"chip hdi0811 bus=0 ff=1", [] { return hw::s_hdi0811_read(hw::Target{0, 0, 0, 0}); },
       "[3]hdi0811_read ERROR:no data from HDI0811\n", 1, "s_hdi0811_read(grp=0, port=0, speed=0) (RW=-2048000.00, tries=1)"},
      {"chip dsdx015a2r bus=1 group=1 absent=1", [] { return hw::s_dsdx015a2r_read(hw::Target{1, 1, 0, 0}); },
       "[3]dsdx015a2r_read ERROR:no ACK from DSDX015A2R\n", 1, "tries=1"},
      // On the wrong port of the external bus the chip is not on the wire.
      {"chip dsdx015a2r bus=1 group=1 port=2", [] { return hw::s_dsdx015a2r_read(hw::Target{1, 1, 0, 0}); },
       "[3]dsdx015a2r_read ERROR:no ACK from DSDX015A2R\n", 1, "tries=1"},
      {"chip dsdx015a2r bus=0 ff=1", [] { return hw::s_dsdx015a2r_read(hw::Target{0, 0, 0, 0}); },
       "[3]dsdx015a2r_read ERROR:no data from DSDX015A2R\n", 1, "tries=1"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.board);
    root_.write(kLog, "");
    place(std::string(c.board) + "\n");
    EXPECT_EQ(c.read(), NO_READING);
    const std::string text = log();
    EXPECT_EQ(count(text, c.text), c.texts) << text;
    EXPECT_EQ(count(text, "[3]"), c.texts) << text;
    EXPECT_NE(text.find(c.trace), std::string::npos) << text;
  }
}

}  // namespace
