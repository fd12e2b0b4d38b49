// The real daemon writes its history file in every pass (interval 0) and is
// killed again and again: neither a reader during the run nor the next
// start may ever find the file at a size other than the whole table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "common/config_store.h"
#include "tessad/history.h"
#include "tests/lib/daemons.h"

namespace {

using korvex::test::eventually;
using korvex::test::TempRoot;

long file_size(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 ? static_cast<long>(sb.st_size) : -1;
}

TEST(HistoryKill, KilledWhileWritingNeverLeavesATornHistoryFile) {
  TempRoot root;
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  schreibe_config_int(db.get(), "/control/tessad/log_level", 2);
  schreibe_config_int(db.get(), "/control/tessad/historyinterval", 0);  // a history step in every pass
  schreibe_config_int(db.get(), "/control/tessad/svg_width", 557);
  schreibe_config_int(db.get(), "/control/tessad/svg_height", 220);
  schreibe_config_int(db.get(), "/control/sensors_logical/max_sensors", 2);
  schreibe_config_int(db.get(), "/control/sensors_logical/sensor0/function", 1);
  schreibe_config_string(db.get(), "/control/sensors_logical/sensor0/value_float", "21.5");
  schreibe_config_int(db.get(), "/control/sensors_logical/sensor1/function", 2);
  db.reset();
  std::string error;
  ASSERT_TRUE(korvex::test::create_segments(error)) << error;
  korvex::test::write_board(root, "");
  const std::string history = root.path(tessad::kHistoryFile);

  std::mt19937 rng(11);
  std::uniform_int_distribution<int> run_ms(30, 250);
  int kills = 0;
  bool torn = false;
  long bad = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < until) {
    auto tessad = korvex::test::start_tessad(root);
    if (kills == 0) {
      ASSERT_TRUE(eventually([&] { return file_size(history) >= 0; }));
    }
    // Watch the file while the daemon rewrites it, then kill it mid-pass.
    auto stop_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(run_ms(rng));
    while (std::chrono::steady_clock::now() < stop_at) {
      long size = file_size(history);
      if (size != static_cast<long>(tessad::kHistoryFileSize)) torn = true, bad = size;
    }
    tessad->stop(9);
    ++kills;
    long size = file_size(history);
    if (size != static_cast<long>(tessad::kHistoryFileSize)) torn = true, bad = size;
    ASSERT_FALSE(torn) << "after " << kills << " kills the file had " << bad << " bytes";
  }
  EXPECT_GE(kills, 5);
  // Only the very first start found no file to read; none failed to write.
  std::string log = root.read("/www/reports/tessad.log");
  std::string missing = "Could not open file \"/etc/korvexenv/sensorhistory.dat\" for read";
  auto first = log.find(missing);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(missing, first + 1), std::string::npos);
  EXPECT_EQ(log.find("for write"), std::string::npos) << log;
}

}  // namespace
