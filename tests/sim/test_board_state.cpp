// The board's state file: output and value apart for pins, chips and peers,
// writers of different outputs keeping each other's lines, outputs of several
// programs merged, pending outputs written when the board goes and before a
// sleep.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim/board_state.h"
#include "tests/lib/echo_chips.h"
#include "tests/lib/root.h"

namespace {

TEST(BoardState, LinesSplitIntoOutputAndValue) {
  struct Case {
    const char* line;
    const char* key;  // nullptr: not a state line
    const char* value;
  } cases[] = {
      {"pin PA29 1", "pin PA29", "1"},
      {"chip pcf8574 bus=1 group=5 port=0 addr=0 out 0xFE", "chip pcf8574 bus=1 group=5 port=0 addr=0 out", "0xFE"},
      {"chip dualrgb bus=0 group=0 port=0 addr=0 frame checksum", "chip dualrgb bus=0 group=0 port=0 addr=0 frame",
       "checksum"},
      {"serial lcd dev=/dev/ttyS2 line0 \"  21.5 C  x=1   \"", "serial lcd dev=/dev/ttyS2 line0",
       "\"  21.5 C  x=1   \""},
      {"serial plugwise dev=/dev/ttyUSB0 unit=A1 relay on", "serial plugwise dev=/dev/ttyUSB0 unit=A1 relay", "on"},
      {"http qm215 addr=127.0.0.5 port=80 relay 1", "http qm215 addr=127.0.0.5 port=80 relay", "1"},
      {"serial lcd dev=/dev/ttyS2", nullptr, nullptr},
      {"led PA3 1", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    sim::StateLine s;
    bool ok = sim::split_state_line(c.line, s);
    EXPECT_EQ(ok, c.key != nullptr) << c.line;
    if (!ok || c.key == nullptr) continue;
    EXPECT_EQ(s.key, c.key) << c.line;
    EXPECT_EQ(s.value, c.value) << c.line;
  }
}

TEST(BoardState, PeerAndChipWritersKeepEachOthersLines) {
  korvex::test::TempRoot root;
  std::string state = root.path("/etc/test.board.state");
  bool reported = false;
  ASSERT_TRUE(sim::merge_state_file(state,
                                    {{"serial lcd dev=/dev/ttyS2 line0", "\"  Temperatur    \""},
                                     {"serial lcd dev=/dev/ttyS2 display", "on"}},
                                    reported));
  ASSERT_TRUE(sim::merge_state_file(state, {{"pin PA29", "1"}}, reported));
  ASSERT_TRUE(sim::merge_state_file(state, {{"serial lcd dev=/dev/ttyS2 display", "off"}}, reported));
  EXPECT_EQ(root.read("/etc/test.board.state"),
            "serial lcd dev=/dev/ttyS2 line0 \"  Temperatur    \"\n"
            "serial lcd dev=/dev/ttyS2 display off\n"
            "pin PA29 1\n");
  EXPECT_FALSE(reported);
}

}  // namespace

namespace korvex::test {
namespace {

class Gpio : public BoardTest {};

TEST_F(Gpio, StateFileMergesOutputsOfSeveralDrivers) {
  use_board("chip echo bus=0\n");
  // A second process on the same board, as far as the state file goes.
  sim::Board other(path_);
  hw::gpio_make_output(0, 29);
  hw::gpio_write(0, 29, 1);
  other.store(hw::PIO_C, hw::pio_reg::OER, 1u << 5);
  other.store(hw::PIO_C, hw::pio_reg::SODR, 1u << 5);
  sim::installed_board()->flush_state();
  other.flush_state();
  std::string s = state();
  EXPECT_NE(s.find("pin PA29 1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("pin PC5 1\n"), std::string::npos) << s;
  // Bus data and clock edges are no outputs of interest.
  hw::i2c_bus_init(0);
  hw::i2c_start(0);
  EXPECT_EQ(hw::i2c_send(0, 0xA0, hw::SEND_CHECK), 0);
  EXPECT_EQ(hw::i2c_send(0, 0x00, hw::SEND_CHECK), 0);
  EXPECT_EQ(hw::i2c_send(0, 0x42, hw::SEND_CHECK), 0);
  hw::i2c_stop(0);
  hw::gpio_write(0, 29, 0);
  sim::installed_board()->flush_state();
  s = state();
  EXPECT_NE(s.find("pin PA29 0\n"), std::string::npos) << s;
  EXPECT_NE(s.find("pin PC5 1\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("PA20"), std::string::npos) << s;
  EXPECT_EQ(s.find("PA21"), std::string::npos) << s;
  EXPECT_NE(s.find("chip echo bus=0 group=0 port=0 addr=0 r0 0x42\n"), std::string::npos) << s;
  // One line per output, however often it changed.
  EXPECT_EQ(s.find("pin PA29"), s.rfind("pin PA29")) << s;
}

TEST_F(Gpio, PendingOutputsReachTheStateFileWhenTheBoardGoes) {
  use_board("");
  hw::gpio_make_output(3, 7);  // written at once: the first change
  hw::gpio_write(3, 7, 1);     // within the pacing interval: waits
  sim::install_board(nullptr);
  EXPECT_NE(state().find("pin PD7 1\n"), std::string::npos) << state();
}

// A daemon that changes two outputs in quick succession and then sleeps: the
// second change must not wait for its next pass to reach the state file.
TEST_F(Gpio, PendingOutputsAreWrittenBeforeASleep) {
  use_board("");
  hw::gpio_make_output(3, 7);  // written at once: the first change
  hw::gpio_write(3, 7, 1);     // within the pacing interval: waits
  EXPECT_EQ(state().find("pin PD7 1\n"), std::string::npos) << state();
  hw::gpio_flush_outputs();
  EXPECT_NE(state().find("pin PD7 1\n"), std::string::npos) << state();
  // Nothing pending: no write, the file stays as it is.
  std::filesystem::remove(path_ + ".state");
  hw::gpio_flush_outputs();
  EXPECT_FALSE(std::filesystem::exists(path_ + ".state"));
}

}  // namespace
}  // namespace korvex::test
