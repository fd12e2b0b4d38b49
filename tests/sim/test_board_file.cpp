// The board file: re-read when it changes (chips that stay keep their
// registers), bad lines named and skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/lib/echo_chips.h"

namespace korvex::test {
namespace {

class Gpio : public BoardTest {};

TEST_F(Gpio, ChangedBoardFileIsSeenByTheNextRead) {
  use_board("pin PB27 0\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 0);
  write_board("pin PB27 1\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 1);
  // Rewritten in place with the same size: the modification time tells.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    std::ofstream(path_) << "pin PB27 0\n";
  }
  EXPECT_EQ(hw::gpio_read(1, 27), 0);
  // A chip that stays keeps its registers and takes its new settings.
  write_board("chip echo bus=0 r1=7\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 0);
  ASSERT_EQ(sim::installed_board()->chips().size(), 1u);
  auto* first = &chip<EchoChip>(0);
  first->regs[2] = 9;
  write_board("chip echo bus=0 r1=8 absent=1\n");
  hw::gpio_read(1, 27);
  ASSERT_EQ(&chip<EchoChip>(0), first);
  EXPECT_EQ(first->regs[1], 8);
  EXPECT_EQ(first->regs[2], 9);
  EXPECT_TRUE(first->faults().absent);
  // A chip taken out of the file in the middle of its transfer: the transfer
  // is dropped, nothing talks to the removed chip.
  write_board("chip echo bus=0\n");
  hw::gpio_read(1, 27);
  hw::i2c_bus_init(0);
  hw::i2c_start(0);
  EXPECT_EQ(hw::i2c_send(0, 0xA0, hw::SEND_CHECK), 0);
  write_board("pin PB27 1\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 1);
  EXPECT_TRUE(sim::installed_board()->chips().empty());
  EXPECT_EQ(hw::i2c_send(0, 0x01, hw::SEND_CHECK), 1);
  hw::i2c_stop(0);
}

TEST_F(Gpio, BadLinesAreNamedAndSkipped) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"pin PF1 1", "is not a pin"},
      {"pin PA32 1", "is not a pin"},
      {"pin PA3 2", "wants the level 0 or 1"},
      {"pin PA3", "wants the level 0 or 1"},
      {"chip", "without a chip type"},
      {"chip echo", "without bus="},
      {"chip echo bus=3", "no bus 3"},
      {"chip echo bus=1 group=8", "group=8 is not 0..7"},
      {"chip echo bus=1 port=x", "port=x is not 0..7"},
      {"chip echo bus=0 junk", "expected key=value"},
      {"chip nosuchchip bus=0", "unknown chip type \"nosuchchip\""},
      {"led PA3 1", "unknown item \"led\""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    sim::Board& b = use_board(std::string("# header\npin PA1 1\n") + c.line + "\nchip echo bus=0\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path_ + ":3: "), std::string::npos) << c.line << " -> " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.line << " -> " << err;
    EXPECT_NE(err.find("line ignored"), std::string::npos) << err;
    // The good lines around it still count.
    EXPECT_TRUE(b.ok());
    EXPECT_EQ(b.pin_level(0, 1), 1) << c.line;
    EXPECT_EQ(b.chips().size(), 1u) << c.line;
  }
  EXPECT_FALSE(sim::Board(dir_ + "/missing").ok());
}

}  // namespace
}  // namespace korvex::test
