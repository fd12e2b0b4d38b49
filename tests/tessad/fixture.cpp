/*
 * Sets up a tessad state in a temporary root: SetUp opens the log at level 4 with a console copy,
 * creates and opens both databases, creates and attaches the segments, and installs an empty
 * board. The State must exist before the handles go into it, and the board comes last because
 * use_board writes st->gpio_mapped. The helpers read back the configuration, the log and the live
 * database.
 */
#include "tests/tessad/fixture.h"

#include <cstdio>
#include <sstream>

#include "common/log.h"
#include "hw/gpio.h"
#include "hw/i2c.h"
#include "sim/board.h"
#include "tessad/cycle.h"
#include "tessad/live_tables.h"
#include "tests/lib/daemons.h"

namespace tessad::test {

void TessadTest::SetUp() {
  korvex::log::setup(kLogFile, 4, korvex::log::Form::with_console);
  ASSERT_TRUE(korvex::store::create_config());
  st = std::make_unique<State>();
  st->config = korvex::store::open_config();
  ASSERT_TRUE(st->config);
  st->live = open_live_db();
  ASSERT_TRUE(st->live);
  std::string error;
  ASSERT_TRUE(korvex::test::create_segments(error)) << error;
  ASSERT_TRUE(attach_segments(*st));
  use_board("");
}

void TessadTest::TearDown() {
  // The state, with its handles and attachments, goes first, before the board is uninstalled and
  // the segments removed.
  st.reset();
  sim::install_board(nullptr);
  korvex::test::remove_segments();
}

void TessadTest::use_board(const std::string& lines) {
  root.write("/etc/test.board", lines);
  sim::install_board(std::make_unique<sim::Board>(root.path("/etc/test.board")));
  st->gpio_mapped = true;
  hw::i2c_bus_init(0);
  hw::bus1_pins_init(1);
}

std::string TessadTest::get_text(const char* tag) {
  char buf[korvex::store::kValueSize];
  lese_config_string(st->config.get(), tag, buf);
  return buf;
}

void TessadTest::sensor_key(int i, const char* suffix, long value) {
  char tag[128];
  std::snprintf(tag, sizeof tag, "/control/sensors_i2c/sensor%d/%s", i, suffix);
  set(tag, value);
}

std::vector<std::string> TessadTest::log_lines() const {
  std::vector<std::string> out;
  std::istringstream in(log());
  std::string line;
  while (std::getline(in, line)) {
    // Everything before the first '[' is the time stamp; a line without '[' is kept whole.
    auto p = line.find('[');
    out.push_back(p == std::string::npos ? line : line.substr(p));
  }
  return out;
}

std::string TessadTest::live(const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  std::string out;
  // A failed prepare, no row or a NULL column all give ""; sqlite3_finalize accepts the null
  // statement a failed prepare leaves.
  if (sqlite3_prepare_v2(st->live.get(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    out = t ? reinterpret_cast<const char*>(t) : "";
  }
  sqlite3_finalize(s);
  return out;
}

}  // namespace tessad::test
