// Module, counter and RFID drivers against their simulated chips.
#include <functional>
#include <string>

#include "common/values.h"
#include "hw/pcf8583.h"
#include "hw/qm_modules.h"
#include "hw/rfid001.h"
#include "tests/lib/sim_board.h"

using korvex::NO_READING;
using korvex::test::SimBoard;

class ModuleDrivers : public SimBoard {};

// Each case is a one-chip board plus the driver call that reads it. For qm214, value=-1.5 becomes
// the unsigned word 65536 - 150 = 65386, which reads back as 653.86.
TEST_F(ModuleDrivers, ReadingsTable) {
  struct Case {
    const char* board;
    std::function<double()> read;
    double expected;
  };
  // A qm208 gives NO_READING on channel 2, and so does a qm207 board read through the high range.
  // qm210 reads the counter at index 1, so a pcf8583 at addr=1 answers it, while qm223 finds no
  // counter at index 0.
  const Case cases[] = {
      {"chip qm222 bus=0 word=0x012C", [] { return hw::s_qm222_readw(hw::Target{0, 0, 0, 0}); }, 30.0},
      {"chip qm222 bus=1 group=3 port=6 value=21.7", [] { return hw::s_qm222_readw(hw::Target{1, 3, 6, 0}); }, 21.7},
      {"chip qm214 bus=2 word=2345", [] { return hw::s_qm214_readb(hw::Target{2, 0, 0, 0}); }, 23.45},
      {"chip qm214 bus=0 value=-1.5", [] { return hw::s_qm214_readb(hw::Target{0, 0, 0, 0}); }, 655.36 - 1.5},
      {"chip qm208 bus=0 low_raw=2047", [] { return hw::s_qm208_readv(hw::Target{0, 0, 0, 0}, 0); }, -0.50},
      {"chip qm208 bus=0 high_raw=2047", [] { return hw::s_qm208_readv(hw::Target{0, 0, 0, 0}, 1); }, 0.00},
      {"chip qm208 bus=0 high_raw=33", [] { return hw::s_qm208_readv(hw::Target{0, 0, 0, 0}, 1); }, -402.80},
      {"chip qm208 bus=0 high_raw=32", [] { return hw::s_qm208_readv(hw::Target{0, 0, 0, 0}, 1); }, NO_READING},
      {"chip qm208 bus=1 group=1 port=1 low=12.5 high=230", [] { return hw::s_qm208_readv(hw::Target{1, 1, 1, 0}, 0); }, 12.5},
      {"chip qm208 bus=1 group=1 port=1 low=12.5 high=230", [] { return hw::s_qm208_readv(hw::Target{1, 1, 1, 0}, 1); }, 230.0},
      {"chip qm208 bus=0 low=3", [] { return hw::s_qm208_readv(hw::Target{0, 0, 0, 0}, 2); }, NO_READING},
      {"chip qm207 bus=0 low_raw=2047", [] { return hw::s_qm207_readv(hw::Target{0, 0, 0, 0}); }, -0.50},
      {"chip qm207 bus=0 low=5", [] { return hw::s_qm208_readv(hw::Target{0, 0, 0, 0}, 1); }, NO_READING},
      {"chip qm223 bus=0 r1=0x56 r2=0x34 r3=0x12", [] { return hw::s_qm223_readc(hw::Target{0, 0, 0, 0}); }, 1234.56},
      {"chip qm210 bus=1 group=2 port=1 count=123456", [] { return hw::s_qm210_readc(hw::Target{1, 2, 1, 0}); }, 1234.56},
      {"chip pcf8583 bus=0 addr=1 count=7", [] { return hw::s_qm210_readc(hw::Target{0, 0, 0, 0}); }, 0.07},
      {"chip qm210 bus=0 count=5", [] { return hw::s_qm223_readc(hw::Target{0, 0, 0, 0}); }, NO_READING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    place(std::string(c.board) + "\n");
    EXPECT_NEAR(c.read(), c.expected, 1e-9);
  }
}

// A high-range raw value of 32 is rejected with a single error line. The qm223 trace shows 123456
// counts as 1234.56.
TEST_F(ModuleDrivers, QuantitiesAreTracedAndRejectionsLogged) {
  place("chip qm208 bus=0 high_raw=32\nchip qm223 bus=0 count=123456\n");
  hw::s_qm208_readv(hw::Target{0, 0, 0, 0}, 1);
  hw::s_qm223_readc(hw::Target{0, 0, 0, 0});
  const std::string text = log();
  EXPECT_NE(text.find("[3]qm208_readvh ERROR:invalid HV data from QM208 (maybe it\xB4s an QM207 ?)\n"),
            std::string::npos);
  // The high range is tried once only.
  EXPECT_EQ(count(text, "invalid HV data"), 1);
  // The rejected reading is traced as RW=-2048000.00, with tries left at 0.
  EXPECT_NE(text.find("[4]s_qm208_readv(grp=0, port=0, speed=0, channel=1) (RW=-2048000.00, tries=0)\n"),
            std::string::npos);
  EXPECT_NE(text.find("[4]s_qm223_readc(grp=0, port=0, speed=0) (RW=1234.56, tries=0)\n"), std::string::npos);
}

// times is how often the error line appears. It is three where each of three tries fails the same
// way, and one for the qm208 high range. ff=1 makes every byte 0xFF, which the drivers report as
// no data. qm207 logs under qm208_readvl, and qm223 and qm210 name counters 0 and 1.
TEST_F(ModuleDrivers, MissingModulesFailWithTheirTexts) {
  struct Case {
    const char* board;
    std::function<double()> read;
    const char* text;
    int times;  // one per try
  };
  const Case cases[] = {
      {"", [] { return hw::s_qm222_readw(hw::Target{0, 0, 0, 0}); }, "[3]qm222_readv ERROR:no ack1 from QM222\n", 3},
      {"chip qm222 bus=0 ff=1", [] { return hw::s_qm222_readw(hw::Target{0, 0, 0, 0}); }, "[3]qm222_readv ERROR:no data from QM222\n",
       3},
      {"", [] { return hw::s_qm214_readb(hw::Target{0, 0, 0, 0}); }, "[3]qm214_readb ERROR:no ack1 from QM214\n", 3},
      {"chip qm219 bus=0 ff=1", [] { return hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 0); },
       "[3]qm219_readv ERROR:no data from QM219\n", 3},
      {"", [] { return hw::s_qm207_readv(hw::Target{0, 0, 0, 0}); }, "[3]qm208_readvl ERROR:no ack1 from QM208\n", 3},
      {"chip qm208 bus=0 nack_data=1", [] { return hw::s_qm208_readv(hw::Target{0, 0, 0, 0}, 1); },
       "[3]qm208_readvh ERROR:no ack2 from QM208\n", 1},
      {"chip qm208 bus=0 ff=1", [] { return hw::s_qm208_readv(hw::Target{0, 0, 0, 0}, 0); },
       "[3]qm208_readvl ERROR:no data from QM208\n", 3},
      {"", [] { return hw::s_qm223_readc(hw::Target{0, 0, 0, 0}); }, "[3]qm223_readc ERROR:no ack1 from PCF8583:0\n", 3},
      {"chip qm210 bus=0 nack_data=1", [] { return hw::s_qm210_readc(hw::Target{0, 0, 0, 0}); },
       "[3]qm210_readc ERROR:no ack2 from PCF8583:1\n", 3},
      {"chip qm210 bus=0 ff=1", [] { return hw::s_qm210_readc(hw::Target{0, 0, 0, 0}); },
       "[3]qm210_readc ERROR:no data from PCF8583:1\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Empties the log so that the count covers only this case.
    root_.write(kLog, "");
    place(std::string(c.board) + "\n");
    EXPECT_EQ(c.read(), NO_READING);
    EXPECT_EQ(count(log(), c.text), c.times);
  }
}

// Channels 1 and 2 are served from values kept by a channel-0 read. Before any such read they give
// 0.0, not NO_READING.
TEST_F(ModuleDrivers, Qm219ChannelOneBeforeAnyChannelZeroReadIsZero) {
  place("chip qm219 bus=0 word0=100 word1=200 word2=300\n");
  EXPECT_EQ(hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 1), 0.0);
  EXPECT_EQ(hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 2), 0.0);
}

// Each module keeps its own values: reading a second one in between does
// not change what the first one's channels 1 and 2 give.
TEST_F(ModuleDrivers, Qm219ValuesAreKeptPerModule) {
  place("chip qm219 bus=1 group=0 port=1 word0=1 word1=2 word2=3\n"
        "chip qm219 bus=1 group=0 port=2 word0=4 word1=5 word2=6\n");
  const hw::Target first{1, 0, 1, 0}, second{1, 0, 2, 0};
  // Words are hundredths: word0=1 reads 0.01 and word2=6 reads 0.06.
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(first, 0), 0.01);
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(second, 0), 0.04);
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(first, 1), 0.02);
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(first, 2), 0.03);
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(second, 2), 0.06);
}

TEST_F(ModuleDrivers, Qm219ChannelsComeFromTheLastChannelZeroRead) {
  place("chip qm219 bus=0 word0=100 word1=200 value2=3.5\n");
  // word0=100 reads 1.00; the same read keeps 2.00 for channel 1 and 3.50 for channel 2.
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 0), 1.00);
  change("chip qm219 bus=0 word0=1 word1=2 word2=3\n");
  // No bus traffic for channels 1 and 2: the values of the first read stay.
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 1), 2.00);
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 2), 3.50);
  // Channel 3 and up read the module like channel 0.
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 3), 0.01);
  // The channel-3 read refreshed the kept values, so channel 2 now gives word2=3 as 0.03.
  EXPECT_DOUBLE_EQ(hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 2), 0.03);
  // After a failed channel-0 read the other channels have no value, untried.
  change("chip qm219 bus=0 absent=1\n");
  // There are three tries, each logging no ack1, before NO_READING.
  EXPECT_EQ(hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 0), NO_READING);
  // Channel 1 answers NO_READING at once, traced with tries=0.
  EXPECT_EQ(hw::s_qm219_readv(hw::Target{0, 0, 0, 0}, 1), NO_READING);
  const std::string text = log();
  EXPECT_EQ(count(text, "qm219_readv ERROR:no ack1 from QM219"), 3);
  EXPECT_NE(text.find("s_qm219_readv(grp=0, port=0, speed=0, channel=1) (RW=-2048000.00, tries=0)"),
            std::string::npos);
}

TEST_F(ModuleDrivers, RfidReaderTable) {
  struct Case {
    const char* board;
    double expected;
    const char* text;
    const char* trace;
  };
  const Case cases[] = {
      {"chip rfid001 bus=0", 0.0, "0000000000000000", "(RW= 0.00, tries=0, string:\"0000000000000000\")"},
      {"chip rfid001 bus=0 card=0011223344556677", 0.01, "0011223344556677",
       "(RW= 0.01, tries=0, string:\"0011223344556677\")"},
      {"chip rfid001 bus=1 group=7 port=7 card=a1b2c3d4e5f60718 status=5", 0.05, "a1b2c3d4e5f60718", "RW= 0.05"},
      {"chip rfid001 bus=0 card=0011223344556677 status=255", -0.01, "0000000000000000", "RW=-0.01"},
      {"chip rfid001 bus=0 card=0011223344556677 nack_data=1", NO_READING, "(not found)",
       "(RW=-2048000.00, tries=1, string:\"0000000000000000\")"},
      {"", NO_READING, "(not found)", "(RW=-2048000.00, tries=1, string:\"0000000000000000\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    root_.write(kLog, "");
    const std::string line = c.board;
    place(line + "\n");
    // Only the bus=1 case sits behind group 7 port 7; the others use a default-built Target.
    const hw::Target reader = line.find("bus=1") != std::string::npos ? hw::Target{1, 7, 7, 0} : hw::Target{};
    // Starts non-empty so that each case shows the driver wrote the buffer.
    char text[32] = "untouched";
    EXPECT_DOUBLE_EQ(hw::s_rfid001_read(reader, text, sizeof text), c.expected);
    EXPECT_STREQ(text, c.text);
    EXPECT_NE(log().find(c.trace), std::string::npos) << log();
  }
  // The log now holds only the last case, the empty board.
  EXPECT_NE(log().find("[3]rfid_read ERROR:no ack01 from RFID001\n"), std::string::npos);
}

// A read with a card leaves the model's release count at 1. The refused-id read gives status -2 as
// -0.02, a zero id text and a no ack13 error, and the count stays at 1.
TEST_F(ModuleDrivers, RfidReleaseAndRefusedIdByte) {
  place("chip rfid001 bus=0 card=0011223344556677\n");
  char text[17];
  EXPECT_DOUBLE_EQ(hw::s_rfid001_read(hw::Target{0, 0, 0, 0}, text, sizeof text), 0.01);
  EXPECT_EQ(output("rfid001 bus=0 group=0 port=0 addr=0", "releases"), "1");
  // A reader that reports a tag but refuses the id commands: status -2.
  change("chip rfid001 bus=0 card=0011223344556677 refuse_id=1\n");
  EXPECT_DOUBLE_EQ(hw::s_rfid001_read(hw::Target{0, 0, 0, 0}, text, sizeof text), -0.02);
  EXPECT_STREQ(text, "0000000000000000");
  EXPECT_NE(log().find("[3]rfid_read ERROR:no ack13 from RFID001\n"), std::string::npos);
  EXPECT_EQ(output("rfid001 bus=0 group=0 port=0 addr=0", "releases"), "1");
}
