#pragma once
// A temporary root with a simulated board built from a few board-file lines,
// the buses initialised, and the log writer pointed at a file of the root.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/log.h"
#include "hw/gpio.h"
#include "hw/i2c.h"
#include "sim/board.h"
#include "tests/lib/root.h"

namespace korvex::test {

class SimBoard : public ::testing::Test {
 protected:
  static constexpr const char* kBoard = "/tmp/board";
  static constexpr const char* kLog = "/www/reports/modules.log";

  void SetUp() override { korvex::log::setup(kLog, 4, korvex::log::Form::plain); }
  void TearDown() override { sim::install_board(nullptr); }

  // Writes the board file and puts a fresh board behind the GPIO seam.
  void place(const std::string& lines) {
    root_.write(kBoard, lines);
    auto board = std::make_unique<sim::Board>(board_path());
    ASSERT_TRUE(board->ok());
    sim::install_board(std::move(board));
    for (std::uint8_t bus : {0, 1, 2, 16}) hw::i2c_bus_init(bus);
  }
  // Rewrites the board file under the running board and has it re-read.
  void change(const std::string& lines) {
    root_.write(kBoard, lines + "# changed\n");
    sim::installed_board()->reload_if_changed();
  }
  std::string board_path() const { return root_.path(kBoard); }
  std::string log() const { return root_.read(kLog); }
  // The value of a chip output in the state file ("" when there is none).
  std::string output(const std::string& chip_key, const std::string& name) {
    sim::installed_board()->flush_state();
    const std::string state = slurp(board_path() + ".state");
    const std::string key = "chip " + chip_key + " " + name + " ";
    const auto at = state.find(key);
    if (at == std::string::npos) return "";
    const auto begin = at + key.size();
    return state.substr(begin, state.find('\n', begin) - begin);
  }
  static int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  TempRoot root_;
};

}  // namespace korvex::test
