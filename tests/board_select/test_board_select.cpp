// The one place that turns the environment into a GPIO backend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "board_select/board_select.h"
#include "hw/gpio.h"
#include "sim/board.h"
#include "tests/lib/root.h"

namespace korvex::test {
namespace {

class BoardSelect : public ::testing::Test {
 protected:
  // The variable is cleared and the backend removed, so the next test starts with neither a board
  // variable nor an installed backend.
  void TearDown() override {
    ::unsetenv("KORVEX_BOARD");
    hw::gpio_install(nullptr);
  }
  TempRoot root_;
};

TEST_F(BoardSelect, BoardFileInTheEnvironmentPutsTheSimulatedBoardBehindTheSeam) {
  // The file sets pin PB27 to 1, which gpio_read reads back at the end of the test.
  root_.write("/board", "pin PB27 1\n");
  ::unsetenv("KORVEX_BOARD");
  // Both an unset variable and an empty one count as not simulated; only a non-empty path switches
  // to the board.
  EXPECT_FALSE(board_select::simulated());
  ::setenv("KORVEX_BOARD", "", 1);
  EXPECT_FALSE(board_select::simulated());
  ::setenv("KORVEX_BOARD", root_.path("/board").c_str(), 1);
  EXPECT_TRUE(board_select::simulated());
  board_select::map_gpio();
  ASSERT_NE(sim::installed_board(), nullptr);
  EXPECT_EQ(sim::installed_board()->path(), root_.path("/board"));
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 27), 1);
}

// A backend put in first (a test's board) stays, whatever the environment says.
TEST_F(BoardSelect, AnInstalledBackendStays) {
  root_.write("/first", "");
  root_.write("/second", "");
  // A board is installed before map_gpio runs; the variable then names a different file, which
  // must not replace it.
  sim::install_board(std::make_unique<sim::Board>(root_.path("/first")));
  ::setenv("KORVEX_BOARD", root_.path("/second").c_str(), 1);
  board_select::map_gpio();
  EXPECT_EQ(sim::installed_board()->path(), root_.path("/first"));
}

TEST_F(BoardSelect, UnreadableBoardFileEndsTheProgram) {
  ::setenv("KORVEX_BOARD", root_.path("/missing").c_str(), 1);
  // When the board file cannot be opened, map_gpio ends the process with code 1 and exactly this
  // one-line message on stderr.
  EXPECT_EXIT(board_select::map_gpio(), testing::ExitedWithCode(1),
              "^Cannot open board file " + root_.path("/missing") + "\\.\n$");
}

}  // namespace
}  // namespace korvex::test
