// Polling: the round-robin of low-priority sensors, the dispatch on chip ids
// against the simulated board, the conversions and the RFID hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/clock.h"
#include "hw/gpio.h"
#include "hw/sht71.h"
#include "sim/board.h"
#include "sim/pcf8574.h"
#include "tessad/polling.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// TZ=UTC makes the clock chips' hour, minute and second follow the fake clock directly.
class TessadPollingTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    korvex::clock::clear_fake();
    TessadTest::TearDown();
  }
  // Sets only enabled, chip id, channel count and address; priority keeps whatever the slot held.
  PhysicalSensor& sensor(int i, int chipid, int channels = 1, int addr = 0) {
    PhysicalSensor& p = st->sensors[i];
    p.enabled = 1;
    p.chipid = static_cast<std::int16_t>(chipid);
    p.channels = static_cast<std::int16_t>(channels);
    p.chipaddress = static_cast<std::int16_t>(addr);
    return p;
  }
};

// Each read_step reads sensor 0 plus one low-priority sensor in turn, so it returns 2, and
// round_robin holds the one just read. After 90 the search wraps to 5, and the flag rises from the
// fourth step on.
TEST_F(TessadPollingTest, LowPrioritySensorsAreReadOnePerCycleInTurn) {
  sensor(0, 4002);
  for (int i : {5, 40, 90}) sensor(i, 4002).priority = -2;
  std::vector<int> read;
  std::vector<int> flag;
  for (int cycle = 0; cycle < 7; ++cycle) {
    EXPECT_EQ(read_step(*st), 2);
    read.push_back(st->round_robin);
    flag.push_back(st->all_sensors_polled);
  }
  EXPECT_EQ(read, (std::vector<int>{5, 40, 90, 5, 40, 90, 5}));
  // Set when the search first wraps past sensor 127.
  EXPECT_EQ(flag, (std::vector<int>{0, 0, 0, 1, 1, 1, 1}));
}

// Sensor 4 is disabled and chip 999 is unknown, so only sensor 3 counts. With no low-priority
// sensor the flag rises at once.
TEST_F(TessadPollingTest, WithoutLowPrioritySensorsTheFirstReadSetsTheFlag) {
  sensor(3, 4000);
  sensor(4, 4000).enabled = 0;
  sensor(7, 999);  // unknown chip ids are skipped and not counted
  EXPECT_EQ(read_step(*st), 1);
  EXPECT_EQ(st->all_sensors_polled, 1);
}

// One chip on one simulated board; channels gives each expected raw_int and raw_text in channel
// order.
struct ChipCase {
  const char* what;
  int chipid;
  int addr;
  const char* board;
  std::vector<std::pair<long, const char*>> channels;  // raw integer and text
  // The non-waiting SHT71 pair: the daemon's SHT71 phase for the case, -1 for
  // every other chip. Such a case is polled twice from a fresh start: the
  // first poll sends the command and shows the cache (0.00 at process
  // start), the second collects the values above.
  int sht71_phase = -1;
};

TEST_F(TessadPollingTest, ChipDispatchAgainstTheSimulatedBoard) {
  // Measured values are stored in hundredths (12.5 as 1250), while input bits, port bytes and
  // counts are stored whole. Worked examples: QM208 low range 2 x (2000 - 2047) - 50 = -144 and
  // high range 20 x (2100 - 2047) = 1060. SHT71 humidity 268288 x 20 / 819 truncates to 6551.
  // HDI0811 (13653 - 2731) x 300 / 21844 = 150, so 950 mbar plus 10 gives 96000.
  const std::vector<ChipCase> cases = {
      {"single input, bit 0 low", 74, 1, "chip pcf8574 bus=0 addr=1 in=0xFE", {{100, "100"}}},
      {"single input, bit 0 high", 74, 1, "chip pcf8574 bus=0 addr=1 in=0x01", {{0, "0"}}},
      {"inputs 0..3", 75, 1, "chip pcf8574 bus=0 addr=1 in=0xA5", {{1, "1"}, {0, "0"}, {1, "1"}, {0, "0"}}},
      {"inputs 4..7", 76, 1, "chip pcf8574 bus=0 addr=1 in=0xA5", {{0, "0"}, {1, "1"}, {0, "0"}, {1, "1"}}},
      {"eight inputs", 77, 1, "chip pcf8574 bus=0 addr=1 in=0xA5",
       {{1, "1"}, {0, "0"}, {1, "1"}, {0, "0"}, {0, "0"}, {1, "1"}, {0, "0"}, {1, "1"}}},
      {"whole port", 78, 1, "chip pcf8574 bus=0 addr=1 in=0xA5", {{165, "165"}}},
      {"internal inputs", 198, 2, "chip pcf8574 bus=0 addr=2 in=0x0C", {{0, "0"}, {0, "0"}, {1, "1"}, {1, "1"}}},
      {"absent expander", 77, 1, "",
       {{-204800000, "-2048000.00"}, {-204800000, "-2048000.00"}, {-204800000, "-2048000.00"},
        {-204800000, "-2048000.00"}, {-204800000, "-2048000.00"}, {-204800000, "-2048000.00"},
        {-204800000, "-2048000.00"}, {-204800000, "-2048000.00"}}},
      {"word module", 256, 0, "chip qm222 bus=0 value=12.5", {{1250, "12.50"}}},
      {"QM214", 259, 0, "chip qm214 bus=0 word=2345", {{2345, "23.45"}}},
      {"QM219, three channels", 260, 0, "chip qm219 bus=0 word0=1234 word1=5678 word2=910",
       {{1234, "12.34"}, {5678, "56.78"}, {910, "9.10"}}},
      // Low range 2 x (count - 2047) - 50 hundredths, high range 20 x (count - 2047).
      {"QM207", 261, 0, "chip qm207 bus=0 low_raw=2547", {{950, "9.50"}}},
      {"QM208, low and high range", 262, 0, "chip qm208 bus=0 low_raw=2000 high_raw=2100",
       {{-144, "-1.44"}, {1060, "10.60"}}},
      {"counter QM223", 97, 0, "chip qm223 bus=0 count=123456", {{123456, "123456.00"}}},
      {"counter QM210", 96, 0, "chip qm210 bus=0 count=29", {{29, "29.00"}}},
      {"LM75", 1, 1, "chip lm75 bus=0 addr=1 temp=21.5", {{2150, "21.50"}}},
      {"LM92", 2, 3, "chip lm92 bus=0 addr=3 temp=-5.25", {{-525, "-5.25"}}},
      // The SHT71 has no address and listens to the raw lines of its bus:
      // its transmission start and a finished result holding DATA low would
      // garble the I2C traffic of any other chip on the same bus and port,
      // so it is the only chip on its board.
      {"SHT71 temperature", 3, 0, "chip sht71 bus=0 temp=23.4 hum=40", {{2340, "23.40"}}},
      // The humidity passes the driver's linearisation and temperature compensation.
      {"SHT71 humidity", 32, 0, "chip sht71 bus=0 temp=23.4 hum=40", {{4039, "40.39"}}},
      // Raw 6305: 6305 - 3960 hundredths. Raw 2000: (111 x 2000 + 46288) x 20 / 819.
      {"SHT71 temperature, non-waiting", 4, 0, "chip sht71 bus=0 raw_t=6305 raw_h=2000", {{2345, "23.45"}}, 0},
      {"SHT71 humidity, non-waiting", 33, 0, "chip sht71 bus=0 raw_t=6305 raw_h=2000", {{6551, "65.51"}}, 1},
      {"ADS1100, internal multiplexer", 129, 0,
       "chip pcf8574 bus=0 addr=2\nchip ads1100 bus=0 mux=int count0=2500 count1=8191 count2=0",
       {{4000, "40.00"}, {13105, "131.06"}, {0, "0.00"}}},
      {"ADS1100, external multiplexer", 130, 1,
       "chip pcf8574 bus=0 addr=5\nchip ads1100 bus=0 addr=1 mux=ext count0=0 count1=2500",
       {{0, "0.00"}, {4000, "40.00"}}},
      // The pressure chips are corrected by 1023.25 - 1013.25 = +10 mbar.
      // Raw 2048: (2048 x 103422 - 42403020) / 3276 = 51711 hundredths.
      {"DSDX015A2R", 40, 0, "chip dsdx015a2r bus=0 raw=2048", {{52711, "527.11"}}},
      // Raw 13653: (13653 - 2731) x 300 / 21844 + 800 = 950 mbar.
      {"HDI0811", 41, 0, "chip hdi0811 bus=0 raw=13653", {{96000, "960.00"}}},
      {"BMP085 at the reference pressure", 42, 0, "chip bmp085 bus=0 mbar=1013.25", {{102325, "1023.25"}}},
      {"clock hour", 4000, 0, "", {{1400, "14.00"}}},
      {"clock minute", 4001, 0, "", {{3500, "35.00"}}},
      {"clock second", 4002, 0, "", {{2000, "20.00"}}},
      {"clock hour.minute", 4003, 0, "", {{1435, "14.35"}}},
      {"clock hour.minutesseconds", 4004, 0, "", {{1435, "14.35"}}},
  };
  // Removing 1700000000 % 86400 gives the start of that UTC day, and adding 14:35:20 makes the
  // clock chips read 14, 35 and 20. local_air_pressure 1013.25 yields the +10 mbar correction of
  // the pressure cases.
  korvex::clock::set_fake(1700000000 - 1700000000 % 86400 + 14 * 3600 + 35 * 60 + 20);
  st->settings.local_air_pressure = 1013.25;
  for (const ChipCase& c : cases) {
    use_board(c.board);
    // The channel count equals the number of expected values, so no channel goes unchecked.
    PhysicalSensor& p = sensor(0, c.chipid, static_cast<int>(c.channels.size()), c.addr);
    // For the non-waiting SHT71 the driver is reset and its phase set. The first poll sends the
    // command and shows the cache; the poll below collects.
    if (c.sht71_phase >= 0) {
      hw::sht71_reset();
      st->sht71.phase = static_cast<std::int16_t>(c.sht71_phase);
      EXPECT_EQ(poll_sensor(*st, 0, PollMode::read), 1) << c.what;
      EXPECT_EQ(p.in[0].raw_int, 0) << c.what << " start";
      EXPECT_STREQ(p.in[0].raw_text, "0.00") << c.what << " start";
    }
    EXPECT_EQ(poll_sensor(*st, 0, PollMode::read), 1) << c.what;
    for (std::size_t k = 0; k < c.channels.size(); ++k) {
      EXPECT_EQ(p.in[k].raw_int, c.channels[k].first) << c.what << " channel " << k;
      EXPECT_STREQ(p.in[k].raw_text, c.channels[k].second) << c.what << " channel " << k;
    }
  }
  // The SHT71 driver is reset so its state does not leak into later tests. Unknown chip 999
  // reports 0 in both read and write mode.
  hw::sht71_reset();
  sensor(0, 999);
  EXPECT_EQ(poll_sensor(*st, 0, PollMode::read), 0);
  EXPECT_EQ(poll_sensor(*st, 0, PollMode::write), 0);
}

// Output bits are active low: values 5, 1 and 7 pull their bits low, while 0 and -1 leave them
// high. Thus 0xFE has bit 0 low, and 0xFA has bits 0 and 2 low. Sensor 2 is no output module, so
// write_step returns 2.
TEST_F(TessadPollingTest, OutputModulesWriteActiveLowBytes) {
  use_board("chip pcf8574 bus=0 addr=1\nchip pcf8574 bus=0 addr=3\n");
  PhysicalSensor& single = sensor(0, 64, 1, 1);
  single.out[0].out_value_int = 5;
  PhysicalSensor& eight = sensor(1, 67, 0, 3);
  eight.out[0].out_value_int = 1;
  eight.out[2].out_value_int = 7;
  eight.out[3].out_value_int = -1;
  sensor(2, 4000);  // not an output module
  EXPECT_EQ(write_step(*st), 2);
  sim::Board& board = *sim::installed_board();
  EXPECT_EQ(sim::expander_output(board, "pcf8574", 0, 0, 0, 1), 0xFE);
  EXPECT_EQ(sim::expander_output(board, "pcf8574", 0, 0, 0, 3), 0xFA);
  // Each written value is mirrored into the matching input channel's raw fields.
  EXPECT_EQ(single.in[0].raw_int, 5);
  EXPECT_STREQ(single.in[0].raw_text, "5");
  EXPECT_EQ(eight.in[2].raw_float, 7.0);
  EXPECT_STREQ(eight.in[3].raw_text, "-1");

  // Writing 0 releases bit 0, so the byte goes back to 0xFF.
  single.out[0].out_value_int = 0;
  write_step(*st);
  EXPECT_EQ(sim::expander_output(board, "pcf8574", 0, 0, 0, 1), 0xFF);
}

// A read card gives raw_int 100 and raw_float 1.0 with a 16-character text. After the card is
// taken away it stays shown at 1 and 3 seconds and drops to 0 and the all-zero text at 4 seconds.
TEST_F(TessadPollingTest, ACardStaysVisibleForFourSeconds) {
  const std::time_t t = 1700000000;
  korvex::clock::set_fake(t);
  use_board("chip rfid001 bus=0 card=0011223344556677\n");
  PhysicalSensor& p = sensor(0, 300);
  ASSERT_EQ(poll_sensor(*st, 0, PollMode::read), 1);
  EXPECT_EQ(p.in[0].raw_int, 100);
  EXPECT_EQ(p.in[0].raw_float, 1.0);
  const std::string card = p.in[0].raw_text;
  EXPECT_EQ(card.size(), 16u);
  EXPECT_NE(card, "0000000000000000");

  use_board("chip rfid001 bus=0\n");  // card taken away
  for (int s : {1, 3}) {
    korvex::clock::set_fake(t + s);
    poll_sensor(*st, 0, PollMode::read);
    EXPECT_EQ(p.in[0].raw_int, 100) << s;
    EXPECT_EQ(std::string(p.in[0].raw_text), card) << s;
  }
  korvex::clock::set_fake(t + 4);
  poll_sensor(*st, 0, PollMode::read);
  EXPECT_EQ(p.in[0].raw_int, 0);
  EXPECT_STREQ(p.in[0].raw_text, "0000000000000000");

  // With no reader at all, raw_int becomes the failure value -204800000 while the text stays all
  // zeros.
  use_board("");  // no reader at all
  poll_sensor(*st, 0, PollMode::read);
  EXPECT_EQ(p.in[0].raw_int, -204800000);
  EXPECT_STREQ(p.in[0].raw_text, "0000000000000000");
}

// store_adc maps 100 to 40.00 and 327.67 to 131.07, and 400 lies out of range and gives 0.
// store_standard truncates raw_int but rounds the text: 21.456 gives 2145 and "21.46". A failed
// reading gives -204800000 in each converter.
TEST(TessadConversions, AdcBarometricCounterAndStandard) {
  struct Case {
    const char* what;
    void (*store)(InputChannel&, double);
    double in;
    long raw_int;
    const char* text;
  };
  const Case cases[] = {
      {"adc 400 is out of range", store_adc, 400.0, 0, "0.00"},
      {"adc 100", store_adc, 100.0, 4000, "40.00"},
      {"adc 327.67", store_adc, 327.67, 13106, "131.07"},
      {"adc failed", store_adc, korvex::NO_READING, -204800000, "-2048000.00"},
      {"standard", store_standard, 21.456, 2145, "21.46"},
      {"standard negative", store_standard, -3.257, -325, "-3.26"},
      {"standard failed", store_standard, korvex::NO_READING, -204800000, "-2048000.00"},
      {"counter", store_counter, 0.29, 29, "29.00"},
  };
  for (const Case& c : cases) {
    InputChannel ch;
    c.store(ch, c.in);
    EXPECT_EQ(ch.raw_int, c.raw_int) << c.what;
    EXPECT_STREQ(ch.raw_text, c.text) << c.what;
  }
  InputChannel ch;
  // 1000 mbar with the local pressure 1013.25 gains 10 mbar, giving 1010.0.
  store_barometric(ch, 1000.0, 1013.25);
  EXPECT_EQ(ch.raw_float, 1010.0);
  EXPECT_STREQ(ch.raw_text, "1010.00");
  store_barometric(ch, korvex::NO_READING, 1013.25);
  EXPECT_EQ(ch.raw_int, -204800000);
}

}  // namespace
}  // namespace tessad::test
