// The real tessad brought up the way an installer does: an empty
// configuration, a scan with full erase and auto-add, then live values.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "common/config_store.h"
#include "common/shm.h"
#include "tests/lib/daemons.h"

namespace {

using korvex::test::create_segments;
using korvex::test::eventually;
using korvex::test::live_value;
using korvex::test::SegmentsGone;
using korvex::test::TempRoot;
using korvex::test::write_board;
using namespace std::chrono_literals;

// The scan is only asked for once tessad is up; the test then waits for the report to finish,
// checks the acknowledgement, and follows the auto-added sensors into the live database and shared
// memory.
TEST(TessadScan, AutoAddedSensorsArePolledAndReachTheLogicalSensors) {
  TempRoot root;
  SegmentsGone gone;
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  // The raw handle stays owned by db, and every schreibe_config_int and lese_config_int call below
  // goes through c while tessad runs, which is how flag_command reaches the daemon.
  sqlite3* c = db.get();
  schreibe_config_int(c, "/control/tessad/log_level", 3);
  schreibe_config_int(c, "/control/tessad/delay_between_measurements", 20);
  schreibe_config_int(c, "/control/portscan/scan_bus2", 1);
  schreibe_config_int(c, "/control/portscan/lobotomy_before_start", 1);
  // lobotomy_before_start, autoadd_physical and autoadd_logical are on and autoadd_display is off,
  // so what the scan finds becomes physical and logical sensors and values show up without any
  // more configuration.
  schreibe_config_int(c, "/control/portscan/autoadd_physical", 1);
  schreibe_config_int(c, "/control/portscan/autoadd_logical", 1);
  schreibe_config_int(c, "/control/portscan/autoadd_display", 0);
  std::string error;
  ASSERT_TRUE(create_segments(error)) << error;
  // Two simulated chips on bus 2, the one bus the store enables for scanning; the 21.5 and 12.5
  // they report come back below as sensor_int 2150 and 1250, the value times 100.
  write_board(root, "chip lm75 bus=2 addr=7 temp=21.5\nchip qm214 bus=2 value=12.5\n");

  auto tessad = korvex::test::start_tessad(root);
  ASSERT_TRUE(korvex::test::tessad_started(root, 30s));
  // Start-up clears the command flag, so the scan is asked for afterwards.
  schreibe_config_int(c, "/control/sensors_i2c/flag_command", 1);
  ASSERT_TRUE(eventually(
      [&] { return root.read("/www/reports/portscan.log").find("Port Scan finished.\n") != std::string::npos; }, 30s));
  const std::string report = root.read("/www/reports/portscan.log");
  EXPECT_NE(report.find("*****   Found 2 I2C Targets !   *****"), std::string::npos) << report;
  // flag_command going back to 0 is the daemon's answer to the request, and progress_active must
  // read -1 after the finished scan.
  EXPECT_TRUE(eventually([&] { return lese_config_int(c, "/control/sensors_i2c/flag_command") == 0; }));
  EXPECT_EQ(lese_config_int(c, "/control/portscan/progress_active"), -1);

  // The first live value comes only after the scan has written the sensors and a poll has run,
  // hence the longer 20-second wait.
  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=0") == "2150"; },
                         20s));
  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=1") == "1250"; }));
  EXPECT_EQ(live_value(root, "SELECT sensor_name FROM sensors WHERE sensor_id=0"), "Sensor 0 (QM203/QM230)");
  auto data = korvex::shm::attach(korvex::shm::Segment::Sensordata);
  ASSERT_TRUE(data);
  // Shared memory carries the same scaled integer as the database.
  EXPECT_EQ(data.records()[0].value_int, 2150);

  // The daemon goes on polling what the scan configured.
  write_board(root, "chip lm75 bus=2 addr=7 temp=25\nchip qm214 bus=2 value=12.5\n");
  // A board temperature of 25 becomes 2500 without a new scan, so the configuration the scan wrote
  // stays in use.
  EXPECT_TRUE(eventually([&] { return live_value(root, "SELECT sensor_int FROM sensors WHERE sensor_id=0") == "2500"; }));
  EXPECT_TRUE(tessad->running());
}

// A scan whose report cannot be opened does not run; the log says why and
// the command is acknowledged as usual.
TEST(TessadScan, AReportThatCannotBeOpenedIsLogged) {
  TempRoot root;
  SegmentsGone gone;
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  sqlite3* c = db.get();
  schreibe_config_int(c, "/control/tessad/log_level", 3);
  schreibe_config_int(c, "/control/tessad/delay_between_measurements", 20);
  schreibe_config_int(c, "/control/portscan/scan_bus2", 1);
  // A file written beneath portscan.log turns that path into a directory, so the scan's open for
  // write fails.
  root.write("/www/reports/portscan.log/blocked", "");
  std::string error;
  ASSERT_TRUE(create_segments(error)) << error;
  write_board(root, "chip lm75 bus=2 addr=7 temp=21.5\n");

  auto tessad = korvex::test::start_tessad(root);
  ASSERT_TRUE(korvex::test::tessad_started(root, 30s));
  schreibe_config_int(c, "/control/sensors_i2c/flag_command", 1);
  // flag_command still returns to 0 even though the scan never ran.
  EXPECT_TRUE(eventually([&] { return lese_config_int(c, "/control/sensors_i2c/flag_command") == 0; }));
  EXPECT_TRUE(eventually([&] {
    return root.read("/www/reports/tessad.log")
               .find("[2]*** ERROR: Could not open file \"/www/reports/portscan.log\" for write\n") !=
           std::string::npos;
  })) << root.read("/www/reports/tessad.log");
  // found_sensors stays 0 because nothing was scanned.
  EXPECT_EQ(lese_config_int(c, "/control/sensors_scanned/found_sensors"), 0);
  EXPECT_TRUE(tessad->running());
}

}  // namespace
