// GPIO through the simulated board: pin and port bounds, input levels from the
// board file and its re-reading, bad board-file lines, and the state file.
#include <gtest/gtest.h>

#include <thread>

#include "tests/hw/test_chips.h"

namespace korvex::test {
namespace {

class Gpio : public BoardTest {};

TEST_F(Gpio, PinOrPortOutOfRangeChangesNothingAndReadsZero) {
  sim::Board& b = use_board("pin PA0 1\npin PE31 1\n");
  hw::gpio_make_output(0, 32);
  hw::gpio_write(0, 32, 1);
  hw::gpio_make_output(5, 1);
  hw::gpio_write(5, 1, 1);
  hw::gpio_make_input(7, 3);
  EXPECT_EQ(hw::gpio_read(0, 32), 0);
  EXPECT_EQ(hw::gpio_read(0, 255), 0);
  EXPECT_EQ(hw::gpio_read(5, 0), 0);
  EXPECT_EQ(hw::gpio_read(255, 0), 0);
  for (int port = 0; port < sim::Board::kPorts; ++port) {
    const auto p = static_cast<std::uint8_t>(port);
    EXPECT_EQ(b.load(p, hw::pio_reg::OSR, ~0u), 0u) << "no output enabled on port " << port;
    EXPECT_EQ(b.load(p, hw::pio_reg::ODSR, ~0u), 0u) << "no data latched on port " << port;
  }
  // The pins just inside the range still work.
  EXPECT_EQ(hw::gpio_read(0, 0), 1);
  EXPECT_EQ(hw::gpio_read(4, 31), 1);
  hw::gpio_make_output(4, 31);
  hw::gpio_write(4, 31, 0);
  EXPECT_EQ(hw::gpio_read(4, 31), 0);
}

TEST_F(Gpio, OutputsReadBackAndInputsFollowTheFile) {
  sim::Board& b = use_board("pin PB27 1  # a button\npin PC3 0\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 1);
  EXPECT_EQ(hw::gpio_read(2, 3), 0);
  EXPECT_EQ(hw::gpio_read(2, 4), 0);  // not in the file
  hw::gpio_make_output(2, 3);
  hw::gpio_write(2, 3, 1);
  EXPECT_EQ(hw::gpio_read(2, 3), 1);
  EXPECT_EQ(b.load(2, hw::pio_reg::PDSR, ~0u), 1u << 3);
  // Back to an input: the level the file gives again.
  hw::gpio_make_input(2, 3);
  EXPECT_EQ(hw::gpio_read(2, 3), 0);
  // A chip may drive an input (an interrupt line); the file keeps its own pins.
  b.set_input(1, 20, 1);
  EXPECT_EQ(hw::gpio_read(1, 20), 1);
}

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
