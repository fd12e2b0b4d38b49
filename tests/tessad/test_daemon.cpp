// The real tessad in a temporary root on the simulated board.
#include <gtest/gtest.h>
#include <sqlite3.h>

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

std::string live_value(const TempRoot& root, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(root.path("/tmp/var.s3db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 500);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

// Removes the segments at the end, so a following case in the same IPC
// namespace starts without them.
struct SegmentsGone {
  ~SegmentsGone() {
    std::string error;
    for (const auto& seg : korvex::shm::kSegments) korvex::shm::remove(seg.id, error);
  }
};

void configure(sqlite3* db) {
  schreibe_config_int(db, "/control/tessad/log_level", 3);
  schreibe_config_int(db, "/control/tessad/delay_between_measurements", 20);
  schreibe_config_int(db, "/control/sensors_i2c/max_sensors", 1);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/enabled", 1);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/chipid", 78);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/chipaddress", 1);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/channels", 1);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/channel0/mapto_sensor", 0);
  schreibe_config_int(db, "/control/sensors_logical/max_sensors", 1);
  schreibe_config_int(db, "/control/sensors_logical/sensor0/function", 12);
  schreibe_config_string(db, "/control/sensors_logical/sensor0/name", "Port \"A\"");
}

TEST(TessadDaemon, RunsOnTheSimulatedBoard) {
  TempRoot root;
  SegmentsGone gone;
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  configure(db.get());
  for (const auto& seg : korvex::shm::kSegments) {
    std::string error;
    ASSERT_TRUE(korvex::shm::create(seg.id, error)) << error;
  }
  root.write("/etc/test.board", "chip pcf8574 bus=0 addr=1 in=0xA5\n");

  Process tessad({bin("tessad")}, root.dir(), {{{"KORVEX_BOARD", root.path("/etc/test.board")}}});
  ASSERT_TRUE(eventually([&] { return root.read("/www/reports/tessad.log").find("tessad V 1.90 started") != std::string::npos; }));
  EXPECT_NE(root.read("/www/reports/tessad.log").find("[1]----------   tessad V 1.90 started (debuglevel=3)   ----------"),
            std::string::npos);

  auto count = korvex::shm::attach(korvex::shm::Segment::Sensorcount);
  ASSERT_TRUE(count);
  ASSERT_TRUE(eventually([&] { return korvex::shm::read_counter(count) >= 3; }));
  std::uint32_t seen = korvex::shm::read_counter(count);
  EXPECT_TRUE(eventually([&] { return korvex::shm::read_counter(count) > seen; }));

  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=0") == "165"; }));
  EXPECT_EQ(live_value(root, "SELECT sensor_name FROM sensors WHERE sensor_id=0"), "Port \"A\"");
  auto data = korvex::shm::attach(korvex::shm::Segment::Sensordata);
  ASSERT_TRUE(data);
  EXPECT_EQ(data.records()[0].value_int, 165);

  // The board file changes under the running daemon.
  root.write("/etc/test.board", "chip pcf8574 bus=0 addr=1 in=0x0F\n");
  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=0") == "15"; }));
  EXPECT_NE(live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=-1"), "0");
  EXPECT_TRUE(tessad.running());
}

TEST(TessadDaemon, AMissingSegmentEndsStartUpBeforeTheConfiguration) {
  TempRoot root;
  SegmentsGone gone;
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  configure(db.get());
  schreibe_config_int(db.get(), "/control/sensors_i2c/flag_command", 5);
  std::string error;
  ASSERT_TRUE(korvex::shm::create(korvex::shm::Segment::Sensordata, error)) << error;
  ASSERT_TRUE(korvex::shm::create(korvex::shm::Segment::Sensorcount, error)) << error;
  root.write("/etc/test.board", "");

  auto r = korvex::test::run({bin("tessad")}, "", {{{"KORVEX_BOARD", root.path("/etc/test.board")}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("shmget f\xFCr SHM_Actor_r_data war erfolglos ! (shm_create nicht aufgerufen ?)"),
            std::string::npos)
      << r.out;
  std::string log = root.read("/www/reports/tessad.log");
  EXPECT_NE(log.find("[1]----------   tessad terminated   ----------"), std::string::npos) << log;
  EXPECT_EQ(log.find("started"), std::string::npos);
  EXPECT_EQ(lese_config_int(db.get(), "/control/sensors_i2c/flag_command"), 5);
  EXPECT_EQ(live_value(root, "SELECT count(*) FROM sqlite_master"), "0");
}

}  // namespace
