#pragma once
// What the tessad benchmarks share: the tests' temporary controller root, a bulk
// writer for large configurations, a quiet standard output while the
// configuration loads, and a daemon state on the root's simulated board.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/config_store.h"
#include "common/log.h"
#include "hw/gpio.h"
#include "hw/i2c.h"
#include "sim/board.h"
#include "tessad/live_tables.h"
#include "tessad/state.h"
#include "tests/lib/root.h"

namespace bench {

// The temporary controller root of the tests, with the board file of a
// benchmark in it.
class Root : public korvex::test::TempRoot {
 public:
  std::string board() const { return path("/etc/bench.board"); }
};

// Creates the configuration database and fills it in one transaction: a
// configuration of 128 sensors is thousands of tags, one commit each would
// take minutes.
class ConfigWriter {
 public:
  ConfigWriter() : db_(korvex::store::create_config()) {
    sqlite3_exec(db_.get(), "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_.get(), "INSERT INTO config (tag, value) VALUES (?1, ?2)", -1, &stmt_, nullptr);
  }
  ~ConfigWriter() {
    sqlite3_finalize(stmt_);
    sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr);
  }
  ConfigWriter(const ConfigWriter&) = delete;
  ConfigWriter& operator=(const ConfigWriter&) = delete;

  // put(tag, value): one more row of the transaction.
  void operator()(const std::string& tag, const std::string& value) {
    sqlite3_bind_text(stmt_, 1, tag.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt_, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
  }

 private:
  korvex::store::Db db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Keeps the start line each configuration load prints off the report.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

// A daemon state on the board file: configuration and live database open,
// the board behind the GPIO seam, buses 0 and 1 set up, the log at level 0.
// The caller loads the configuration (under QuietStdout).
inline std::unique_ptr<tessad::State> tessad_on_board(const std::string& board_file) {
  auto st = std::make_unique<tessad::State>();
  st->config = korvex::store::open_config();
  st->live = tessad::open_live_db();
  sim::install_board(std::make_unique<sim::Board>(board_file));
  st->gpio_mapped = true;
  hw::i2c_bus_init(0);
  hw::bus1_pins_init(1);
  korvex::log::setup("/www/reports/tessad.log", 0, korvex::log::Form::with_console);
  return st;
}

}  // namespace bench
