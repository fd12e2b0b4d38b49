// The real tessad brought up the way an installer does: an empty
// configuration, a scan with full erase and auto-add, then live values.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/config_store.h"
#include "common/shm.h"
#include "tests/support/process.h"
#include "tests/support/root.h"

namespace {

using korvex::test::bin;
using korvex::test::eventually;
using korvex::test::Process;
using korvex::test::TempRoot;
using namespace std::chrono_literals;

// Returns the first column of the first row from the daemon's live database, or an empty string
// when opening, preparing or stepping fails or the value is NULL, so eventually() simply tries
// again.
std::string live_value(const TempRoot& root, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(root.path("/tmp/var.s3db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // The daemon may be writing at the same moment; waiting up to 500 ms for its lock keeps such a
    // read from failing.
    sqlite3_busy_timeout(db, 500);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(s);
  }
  // Closed even when the open failed, since sqlite3_open_v2 can still return a handle; closing a
  // null pointer does nothing.
  sqlite3_close(db);
  return out;
}

// Removes every segment when the test ends, even after an ASSERT returns early; removal errors are
// ignored.
struct SegmentsGone {
  ~SegmentsGone() {
    std::string error;
    for (const auto& seg : korvex::shm::kSegments) korvex::shm::remove(seg.id, error);
  }
};

TEST(TessadScan, AutoAddedSensorsArePolledAndReachTheLogicalSensors) {
  TempRoot root;
  SegmentsGone gone;
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  sqlite3* c = db.get();
  schreibe_config_int(c, "/control/tessad/log_level", 3);
  schreibe_config_int(c, "/control/tessad/delay_between_measurements", 20);
  schreibe_config_int(c, "/control/portscan/scan_bus2", 1);
  schreibe_config_int(c, "/control/portscan/lobotomy_before_start", 1);
  schreibe_config_int(c, "/control/portscan/autoadd_physical", 1);
  schreibe_config_int(c, "/control/portscan/autoadd_logical", 1);
  schreibe_config_int(c, "/control/portscan/autoadd_display", 0);
  for (const auto& seg : korvex::shm::kSegments) {
    std::string error;
    ASSERT_TRUE(korvex::shm::create(seg.id, error)) << error;
  }
  // Values appear as integers scaled by 100: 21.5 degrees becomes 2150 and 12.5 becomes 1250 in
  // the checks below.
  root.write("/etc/test.board", "chip lm75 bus=2 addr=7 temp=21.5\nchip qm214 bus=2 value=12.5\n");

  // KORVEX_BOARD points the daemon at the board file inside the temporary root.
  Process tessad({bin("tessad")}, root.dir(), {{{"KORVEX_BOARD", root.path("/etc/test.board")}}});
  ASSERT_TRUE(eventually([&] { return root.read("/www/reports/tessad.log").find("started") != std::string::npos; },
                         30s));
  // Start-up clears the command flag, so the scan is asked for afterwards.
  schreibe_config_int(c, "/control/sensors_i2c/flag_command", 1);
  ASSERT_TRUE(eventually(
      [&] { return root.read("/www/reports/portscan.log").find("Port Scan finished.\n") != std::string::npos; }, 30s));
  const std::string report = root.read("/www/reports/portscan.log");
  EXPECT_NE(report.find("*****   Found 2 I2C Targets !   *****"), std::string::npos) << report;
  // The daemon puts the flag back to 0 once the scan is handled, and leaves progress_active at -1.
  EXPECT_TRUE(eventually([&] { return lese_config_int(c, "/control/sensors_i2c/flag_command") == 0; }));
  EXPECT_EQ(lese_config_int(c, "/control/portscan/progress_active"), -1);

  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=0") == "2150"; },
                         20s));
  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=1") == "1250"; }));
  // Sensor 0 carries the LM75 reading, under the name the auto-add gave it.
  EXPECT_EQ(live_value(root, "SELECT sensor_name FROM sensors WHERE sensor_id=0"), "Sensor 0 (QM203/QM230)");
  auto data = korvex::shm::attach(korvex::shm::Segment::Sensordata);
  ASSERT_TRUE(data);
  EXPECT_EQ(data.records()[0].value_int, 2150);

  // The daemon goes on polling what the scan configured.
  root.write("/etc/test.board.new", "chip lm75 bus=2 addr=7 temp=25\nchip qm214 bus=2 value=12.5\n");
  // The board is written aside and renamed over the board file, so the daemon never reads a
  // half-written board; rename replaces it in one step.
  std::rename(root.path("/etc/test.board.new").c_str(), root.path("/etc/test.board").c_str());
  // The new 25 degrees must reach the database as 2500 while the daemon keeps running.
  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=0") == "2500"; }));
  EXPECT_TRUE(tessad.running());
}

}  // namespace
