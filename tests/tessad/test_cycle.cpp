// The main loop: reload checks one per pass in their order, the bus-scan
// trigger, the history catch-up, the measurement-database due time and the
// timing rows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <vector>

#include "common/clock.h"
#include "common/log.h"
#include "common/shm.h"
#include "hw/gpio.h"
#include "hw/sht71.h"
#include "sim/board.h"
#include "sim/pcf8574.h"
#include "tessad/cycle.h"
#include "tessad/live_tables.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

class TessadCycleTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    load_configuration(*st);
  }
};

TEST_F(TessadCycleTest, PendingReloadsRunOnePerPassInOrder) {
  set("/control/sensors_i2c/flag_logicalsettings", 1);
  set("/control/actors/reload_counter", 3);
  set("/control/database/reload", 4);
  set("/statusmail/reload", 5);
  set("/control/sensors_i2c/flag_sensorsettings", 1);
  set("/control/tessad/flag_globalsettings", 2);
  set("/control/matrix/reload_counter", -1);
  set("/timers/reload_timer", 7);
  set("/alerts/reload_alert", 8);
  set("/control/sensors_i2c/flag_command", 2);
  // The log level that comes with the global reload keeps the messages visible.
  set("/control/tessad/log_level", 1);
  root.write("/www/reports/tessad.log", "");
  korvex::log::set_threshold(1);

  for (int expect = 1; expect <= 11; ++expect) {
    // The global settings load reads the remote pages too, so their counter
    // changes after it to be seen on its own.
    if (expect == 7) set("/control/sensors_remote/reload_counter", 9);
    EXPECT_EQ(run_pass(*st), static_cast<Reload>(expect));
    EXPECT_EQ(st->cycle_counter, expect);
  }
  EXPECT_EQ(run_pass(*st), Reload::none);
  EXPECT_EQ(run_pass(*st), Reload::none);  // nothing repeats

  EXPECT_EQ(get("/control/sensors_i2c/flag_logicalsettings"), 0);
  EXPECT_EQ(get("/control/sensors_i2c/flag_sensorsettings"), 0);
  EXPECT_EQ(get("/control/tessad/flag_globalsettings"), 0);
  EXPECT_EQ(get("/control/sensors_i2c/flag_command"), 0);
  EXPECT_EQ(st->snapshots.actors, 3);
  EXPECT_EQ(st->snapshots.database, 4);
  EXPECT_EQ(st->snapshots.statusmail, 5);
  EXPECT_EQ(st->snapshots.matrix, -1);
  EXPECT_EQ(st->snapshots.timers, 7);
  EXPECT_EQ(st->snapshots.alerts, 8);
  EXPECT_EQ(st->snapshots.remote, 9);
  // A 2 is acknowledged without a scan.
  EXPECT_FALSE(root.exists("/www/reports/portscan.log"));
  EXPECT_EQ(get_text("/control/portscan/progress_active"), "");

  std::vector<std::string> reloads;
  for (const auto& l : log_lines())
    if (l.rfind("[1]Re", 0) == 0) reloads.push_back(l);
  std::vector<std::string> expect = {
      "[1]Re-loading logical sensor data.",
      "[1]Re-loading actor mapping data.",
      "[1]Reloaded database data. enabled=0",
      "[1]Re-loading Statusmail data.",
      "[1]Re-loading physical sensor data.",
      "[1]Re-loading global demon configuration data.",
      "[1]Re-loading Switch Matrix configuration data.",
      "[1]Re-loading Timer configuration data.",
      "[1]Re-loading Alert configuration data.",
      "[1]Re-loading Remote Sensor (XML) configuration data.",
  };
  EXPECT_EQ(reloads, expect);
}

// Each row of the table on its own: its tag alone makes the check reload
// that part, and the reload acknowledges it (flag back to 0, snapshot taken).
TEST_F(TessadCycleTest, EachReloadCheckFiresAloneAndIsAcknowledged) {
  for (std::size_t i = 0; i < kReloadChecks.size(); ++i) {
    const ReloadCheck& check = kReloadChecks[i];
    SCOPED_TRACE(check.tag);
    EXPECT_EQ(static_cast<std::size_t>(check.part), i + 1);
    const long value = check.snapshot != nullptr ? st->snapshots.*check.snapshot + 1 : 1;
    set(check.tag, value);
    EXPECT_EQ(reload_checks(*st), check.part);
    if (check.snapshot != nullptr) {
      EXPECT_EQ(st->snapshots.*check.snapshot, value);
    } else {
      EXPECT_EQ(get(check.tag), 0);
    }
    // A scan asks for the reloads of what it changed; any other reload
    // leaves nothing pending.
    if (check.part != Reload::bus_scan) {
      EXPECT_EQ(reload_checks(*st), Reload::none);
    }
  }
}

TEST_F(TessadCycleTest, BusScanCommandRunsTheScanAndEndsItsReport) {
  set("/control/sensors_i2c/flag_command", 1);
  EXPECT_EQ(run_pass(*st), Reload::bus_scan);
  EXPECT_EQ(get("/control/sensors_i2c/flag_command"), 0);
  EXPECT_EQ(get("/control/portscan/progress_active"), -1);
  const std::string report = root.read("/www/reports/portscan.log");
  const std::string last = "Port Scan finished.\n";
  ASSERT_GE(report.size(), last.size());
  EXPECT_EQ(report.substr(report.size() - last.size()), last);
}

TEST_F(TessadCycleTest, BusScanWithoutItsReportFileIsSkippedButAcknowledged) {
  std::filesystem::remove_all(root.path("/www/reports"));
  set("/control/sensors_i2c/flag_command", 1);
  EXPECT_EQ(run_pass(*st), Reload::bus_scan);
  EXPECT_EQ(get("/control/sensors_i2c/flag_command"), 0);
  EXPECT_EQ(get_text("/control/portscan/progress_active"), "");
}

TEST_F(TessadCycleTest, ALateDaemonCatchesUpOneHistoryIntervalPerPass) {
  set("/control/tessad/historyinterval", 10);
  set("/control/tessad/flag_globalsettings", 1);
  run_pass(*st);
  const std::time_t start = 1700000000;
  korvex::clock::set_fake(start);
  st->next_history_time = start - 25;  // three intervals due: -25, -15, -5
  st->logical[0].value_float = 4.0;
  st->history[0][0] = 1.0f;
  for (int pass = 1; pass <= 3; ++pass) {
    EXPECT_EQ(run_pass(*st), Reload::none);
    EXPECT_EQ(st->last_history_time, static_cast<std::uint32_t>(start - 25 + 10 * (pass - 1))) << pass;
    EXPECT_EQ(st->next_history_time, static_cast<std::uint32_t>(start - 15 + 10 * (pass - 1))) << pass;
  }
  run_pass(*st);
  EXPECT_EQ(st->next_history_time, static_cast<std::uint32_t>(start + 5));  // in the future now
  // Three shifts: the old newest slot moved back three places; the new
  // slots hold the interval averages.
  EXPECT_EQ(st->history[0][3], 1.0f);
  EXPECT_EQ(st->history[0][0], 4.0f);
  EXPECT_EQ(st->history[0][4], korvex::HISTORY_EMPTY);
  korvex::clock::clear_fake();
}

TEST_F(TessadCycleTest, FirstPassIsDueForTheMeasurementDatabase) {
  const std::time_t start = 1700000000;
  korvex::clock::set_fake(start);
  st->db_due_time = static_cast<std::int32_t>(start);
  st->db.interval = 5;
  EXPECT_EQ(run_pass(*st), Reload::none);
  EXPECT_EQ(st->db_due_time, start + 300);
  EXPECT_EQ(st->cycle_time, start);
  korvex::clock::advance(299 * 1000000L);
  run_pass(*st);
  EXPECT_EQ(st->db_due_time, start + 300);
  korvex::clock::clear_fake();
}

TEST_F(TessadCycleTest, PassesFillTheTimingRowsAndPublish) {
  EXPECT_EQ(run_pass(*st), Reload::none);
  EXPECT_EQ(run_pass(*st), Reload::none);
  EXPECT_EQ(live("SELECT sensor_int FROM sensors WHERE sensor_id=-1"), "2");
  EXPECT_NE(live("SELECT sensor_int FROM sensors WHERE sensor_id=-300"), "-204800000");
  EXPECT_EQ(live("SELECT sensor_int FROM sensors WHERE sensor_id=-289"), "0");
  // Publication at start-up and once per pass.
  EXPECT_EQ(korvex::shm::read_counter(st->shm.sensorcount), 3u);
  // No sensors at all: nothing low-priority holds the switching back.
  EXPECT_EQ(st->all_sensors_polled, 1);
}

TEST_F(TessadCycleTest, SwitchingProbesStayZeroUntilEverySensorWasRead) {
  set("/control/sensors_i2c/max_sensors", 2);
  sensor_key(0, "enabled", 1);
  sensor_key(0, "chipid", 4002);
  sensor_key(1, "enabled", 1);
  sensor_key(1, "chipid", 4002);
  sensor_key(1, "priority", -1);
  set("/control/sensors_i2c/flag_sensorsettings", 1);
  EXPECT_EQ(run_pass(*st), Reload::physical);
  st->probe[kProbeMatrix] = st->probe[kProbeAlerts] = 99;
  EXPECT_EQ(run_pass(*st), Reload::none);  // reads sensor 1 without a wrap
  EXPECT_EQ(st->all_sensors_polled, 0);
  EXPECT_EQ(st->probe[kProbeMatrix], 0);
  EXPECT_EQ(st->probe[kProbeAlerts], 0);
  EXPECT_EQ(st->probe[kProbeReadCount], 2);
  EXPECT_EQ(run_pass(*st), Reload::none);  // wraps
  EXPECT_EQ(st->all_sensors_polled, 1);
}

TEST_F(TessadCycleTest, TheBusLedIsOnWhileMeasuringOnBothInternalVariants) {
  struct Case {
    int model;
    const char* board;
    const char* type;
    int addr;
  } cases[] = {{229, "chip pcf8574a bus=0 addr=0 in=0xF0\n", "pcf8574a", 0},
               {226, "chip pcf8574 bus=0 addr=3 in=0xF0\n", "pcf8574", 3}};
  for (const Case& c : cases) {
    use_board(c.board);
    st->numeric_model = static_cast<std::int16_t>(c.model);
    EXPECT_EQ(run_pass(*st), Reload::none);
    // The pins read 0xF0: "on" wrote 0xF0 back with the LED bit cleared, "off" sets it.
    int bit = c.model == 229 ? 0x02 : 0x01;
    EXPECT_EQ(sim::expander_output(*sim::installed_board(), c.type, 0, 0, 0, c.addr), 0xF0 | bit) << c.model;
    // "Off" came within moments of "on"; the daemon is about to sleep, so
    // the state file must show it already.
    char line[96];
    std::snprintf(line, sizeof line, "chip %s bus=0 group=0 port=0 addr=%d out 0x%02X\n", c.type, c.addr, 0xF0 | bit);
    EXPECT_NE(root.read("/etc/test.board.state").find(line), std::string::npos) << root.read("/etc/test.board.state");
  }
}

TEST_F(TessadCycleTest, TheSht71PhaseTogglesEveryFourPasses) {
  std::vector<int> phases;
  for (int i = 0; i < 9; ++i) {
    run_pass(*st);
    phases.push_back(st->sht71.phase);
  }
  EXPECT_EQ(phases, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 0, 0}));
}

TEST_F(TessadCycleTest, PowerSaveSwitchesTheModulesAndIgnoresTheDelay) {
  set("/control/tessad/powersave/enabled", 1);
  set("/control/tessad/delay_between_measurements", 600000);
  set("/control/tessad/flag_globalsettings", 1);
  run_pass(*st);
  hw::gpio_make_output(hw::PIO_B, 22);
  hw::gpio_write(hw::PIO_B, 22, 0);
  auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(run_pass(*st), Reload::none);
  EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(5));
  EXPECT_EQ(sim::installed_board()->pin_level(hw::PIO_B, 22), 1);
}

TEST_F(TessadCycleTest, SekundenlockStartsEachMeasuringPartInANewSecond) {
  set("/control/tessad/sekundenlock", 1);
  set("/control/tessad/flag_globalsettings", 1);
  run_pass(*st);
  // Read on the daemon's own clock: time() may lag it by a tick, and a pass
  // that ends just after the change of second would seem to end in the old one.
  for (int i = 0; i < 2; ++i) {
    std::time_t before = korvex::clock::now();
    EXPECT_EQ(run_pass(*st), Reload::none);
    EXPECT_GT(korvex::clock::now(), before);
  }
}

// The wait sleeps before it looks at the clock: a pass that already ran
// into the next second still pauses once.
TEST(TessadPacing, TheWholeSecondWaitSleepsAtLeastOnce) {
  korvex::clock::set_fake(1000000);
  EXPECT_EQ(wait_past_second(999999), 1);
  korvex::clock::clear_fake();
  std::time_t now = korvex::clock::now();
  EXPECT_GE(wait_past_second(now), 1);
  EXPECT_GT(korvex::clock::now(), now);
}

}  // namespace
}  // namespace tessad::test
