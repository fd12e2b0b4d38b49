// GPIO through the simulated board: pin and port bounds, outputs read back,
// input levels from the board file.
#include <gtest/gtest.h>

#include "tests/lib/echo_chips.h"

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

}  // namespace
}  // namespace korvex::test
