#pragma once
// A daemon state in a temporary root: configuration database, live database,
// the six segments created and attached, the log at level 4, and a simulated
// board (empty unless a test writes chips into it).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "common/config_store.h"
#include "tessad/state.h"
#include "tests/lib/root.h"

namespace tessad::test {

// Whether one of the lines is exactly l.
inline bool has_line(const std::vector<std::string>& lines, const std::string& l) {
  for (const auto& line : lines)
    if (line == l) return true;
  return false;
}

class TessadTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Board file lines (replaces the board and puts it behind the GPIO seam).
  void use_board(const std::string& lines);

  void set(const char* tag, long value) { schreibe_config_int(st->config.get(), tag, value); }
  void set_text(const char* tag, const char* value) { schreibe_config_string(st->config.get(), tag, value); }
  void set_float(const char* tag, double value) { schreibe_config_float(st->config.get(), tag, value); }
  long get(const char* tag) { return lese_config_int(st->config.get(), tag); }
  std::string get_text(const char* tag);
  // Sets "/control/sensors_i2c/sensor<i>/<suffix>".
  void sensor_key(int i, const char* suffix, long value);

  std::string log() const { return root.read("/www/reports/tessad.log"); }
  // The lines of the log without their time stamps ("[3]text").
  std::vector<std::string> log_lines() const;
  // First column of the first row of a query on the live database, "" when none.
  std::string live(const std::string& sql);

  korvex::test::TempRoot root;
  std::unique_ptr<State> st;
};

}  // namespace tessad::test
