// The state file's lines: output and value apart for pins, chips and peers,
// and writers of different outputs keeping each other's lines.
#include <gtest/gtest.h>

#include <string>

#include "sim/board_state.h"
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
