// The real tessad in a temporary root on the simulated board.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "common/config_store.h"
#include "common/shm.h"
#include "common/tag.h"
#include "tests/lib/daemons.h"

namespace {

using korvex::test::bin;
using korvex::test::create_segments;
using korvex::test::eventually;
using korvex::test::live_value;
using korvex::test::SegmentsGone;
using korvex::test::TempRoot;

// Runs the built daemon against a simulated board file and checks that it starts, keeps counting
// passes, and copies a chip's input into both the live database and the shared sensor data.
TEST(TessadDaemon, RunsOnTheSimulatedBoard) {
  TempRoot root;
  SegmentsGone gone;
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  korvex::test::configure_port_sensor(db.get(), "Port \"A\"");
  std::string error;
  ASSERT_TRUE(create_segments(error)) << error;
  // The chip's input byte 0xA5 is 165 in decimal, the integer expected below for sensor 0.
  korvex::test::write_board(root, "chip pcf8574 bus=0 addr=1 in=0xA5\n");

  auto tessad = korvex::test::start_tessad(root);
  ASSERT_TRUE(korvex::test::tessad_started(root));
  EXPECT_NE(root.read("/www/reports/tessad.log").find("[1]----------   tessad V 1.90 started (debuglevel=3)   ----------"),
            std::string::npos);

  auto count = korvex::shm::attach(korvex::shm::Segment::Sensorcount);
  ASSERT_TRUE(count);
  // Waiting for three passes and then for one more shows that the counter keeps moving after
  // start-up rather than stopping.
  ASSERT_TRUE(eventually([&] { return korvex::shm::read_counter(count) >= 3; }));
  std::uint32_t seen = korvex::shm::read_counter(count);
  EXPECT_TRUE(eventually([&] { return korvex::shm::read_counter(count) > seen; }));

  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=0") == "165"; }));
  EXPECT_EQ(live_value(root, "SELECT sensor_name FROM sensors WHERE sensor_id=0"), "Port \"A\"");
  auto data = korvex::shm::attach(korvex::shm::Segment::Sensordata);
  ASSERT_TRUE(data);
  // Sensor 0's record in the shared segment holds the same 165 as the database row.
  EXPECT_EQ(data.records()[0].value_int, 165);

  // The board file changes under the running daemon.
  korvex::test::write_board(root, "chip pcf8574 bus=0 addr=1 in=0x0F\n");
  // 0x0F is 15, so the changed board file is read without a restart.
  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=0") == "15"; }));
  EXPECT_NE(live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=-1"), "0");
  EXPECT_TRUE(tessad->running());
}

// Only two segments are created, so start-up finds one missing. The daemon must exit with status 0
// and log its termination without ever logging its start. It must also leave the configuration and
// the live database untouched.
TEST(TessadDaemon, AMissingSegmentEndsStartUpBeforeTheConfiguration) {
  TempRoot root;
  SegmentsGone gone;
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  korvex::test::configure_port_sensor(db.get(), "Port \"A\"");
  // This flag value is checked again at the end and must still be 5, which shows that the
  // configuration was not processed.
  schreibe_config_int(db.get(), "/control/sensors_i2c/flag_command", 5);
  std::string error;
  ASSERT_TRUE(korvex::shm::create(korvex::shm::Segment::Sensordata, error)) << error;
  ASSERT_TRUE(korvex::shm::create(korvex::shm::Segment::Sensorcount, error)) << error;
  korvex::test::write_board(root, "");

  auto r = korvex::test::run({bin("tessad")}, "", korvex::test::board_env(root));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("shmget f\xFCr SHM_Actor_r_data war erfolglos ! (shm_create nicht aufgerufen ?)"),
            std::string::npos)
      << r.out;
  std::string log = root.read("/www/reports/tessad.log");
  EXPECT_NE(log.find("[1]----------   tessad terminated   ----------"), std::string::npos) << log;
  EXPECT_EQ(log.find("started"), std::string::npos);
  EXPECT_EQ(lese_config_int(db.get(), "/control/sensors_i2c/flag_command"), 5);
  // The live database has no schema objects at all, so it was never set up.
  EXPECT_EQ(live_value(root, "SELECT count(*) FROM sqlite_master"), "0");
}

// A report file that cannot be written is logged when the failure starts,
// not in every pass, and written as soon as it can be again.
TEST(TessadDaemon, AMathTraceThatCannotBeWrittenIsLoggedOnce) {
  TempRoot root;
  SegmentsGone gone;
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  korvex::test::configure_port_sensor(db.get(), "Port");
  // Enables one math step for sensor 0: operation 1 with constant 2.0 and source -1, which the
  // expected trace below prints as adding 2.00 to the sensor itself. Steps 1 to 3 get operation
  // -1.
  schreibe_config_int(db.get(), "/control/sensors_logical/sensor0/math/enabled", 1);
  schreibe_config_int(db.get(), "/control/sensors_logical/sensor0/math/0/operation", 1);
  schreibe_config_float(db.get(), "/control/sensors_logical/sensor0/math/0/constant", 2.0);
  schreibe_config_int(db.get(), "/control/sensors_logical/sensor0/math/0/source", -1);
  for (int unused = 1; unused < 4; ++unused)
    schreibe_config_int(db.get(), korvex::tag("/control/sensors_logical/sensor", 0, "math/", unused, "operation"), -1);
  // A directory where the temporary file would go.
  root.write("/www/reports/sensor_math.txt.tmp/blocked", "");
  std::string error;
  ASSERT_TRUE(create_segments(error)) << error;
  // Input 0x01 gives sensor 0 a value for the math step to work on.
  korvex::test::write_board(root, "chip pcf8574 bus=0 addr=1 in=0x01\n");

  auto tessad = korvex::test::start_tessad(root);
  ASSERT_TRUE(korvex::test::tessad_started(root));
  auto count = korvex::shm::attach(korvex::shm::Segment::Sensorcount);
  ASSERT_TRUE(count);
  // Ten passes give the error many chances to be logged again, so a count of one shows that it is
  // logged only when the failure begins.
  ASSERT_TRUE(eventually([&] { return korvex::shm::read_counter(count) >= 10; }));
  // The message names the target file, not the blocked temporary one.
  const std::string failed = "[2]*** ERROR: Could not open file \"/www/reports/sensor_math.txt\" for write\n";
  EXPECT_EQ(korvex::test::count(root.read("/www/reports/tessad.log"), failed), 1u);
  EXPECT_FALSE(root.exists("/www/reports/sensor_math.txt"));

  // Removing the blocking directory lets a later pass create the temporary file and move it into
  // place.
  std::filesystem::remove_all(root.path("/www/reports/sensor_math.txt.tmp"));
  EXPECT_TRUE(eventually([&] {
    return root.read("/www/reports/sensor_math.txt") ==
           "Sensor 0 math operation 0: (sensor 0) = (sensor 0) +      2.00\n";
  })) << root.read("/www/reports/sensor_math.txt");
  // Recovery adds no second copy of the error line.
  EXPECT_EQ(korvex::test::count(root.read("/www/reports/tessad.log"), failed), 1u);
  EXPECT_TRUE(tessad->running());
}

}  // namespace
