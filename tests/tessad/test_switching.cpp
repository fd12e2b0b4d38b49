// The real tessad on the simulated board: a temperature above a constant
// switches a relay module's output and back again; a timer switches an
// actor a few seconds ahead.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <string>

#include "common/config_store.h"
#include "common/shm.h"
#include "tests/lib/daemons.h"

namespace {

using korvex::test::eventually;
using korvex::test::Process;
using korvex::test::TempRoot;

// Each test starts from a fresh configuration database and fresh shared-memory segments, with a
// board holding an LM75 at 30 degrees on address 1 and a PCF8574 relay module on address 2; the
// daemon is started only inside the test, so a test can change the configuration first.
class SwitchingDaemonTest : public ::testing::Test {
 protected:
  // The database must exist before configure() writes to it, and the segments before start(); an
  // ASSERT failing here ends SetUp early and the test body is skipped.
  void SetUp() override {
    db = korvex::store::create_config();
    ASSERT_TRUE(db);
    std::string error;
    ASSERT_TRUE(korvex::test::create_segments(error)) << error;
    configure();
    board("chip lm75 bus=0 addr=1 temp=30\nchip pcf8574 bus=0 addr=2\n");
  }
  void TearDown() override {
    // The daemon is dropped first, then the segments it was started against are removed.
    daemon.reset();
    korvex::test::remove_segments();
  }

  void set(const char* tag, long v) { schreibe_config_int(db.get(), tag, v); }
  void set_float(const char* tag, double v) { schreibe_config_float(db.get(), tag, v); }

  // An LM75 into logical sensor 0; a relay module (eight outputs) whose
  // outputs 0 and 1 follow actors 0 and 1; rule 0 switches actor 0 on above
  // 25 degrees, rule 1 off at or below.
  void configure() {
    set("/control/tessad/log_level", 3);
    set("/control/tessad/delay_between_measurements", 20);
    set("/control/sensors_i2c/max_sensors", 2);
    set("/control/sensors_i2c/sensor0/enabled", 1);
    set("/control/sensors_i2c/sensor0/chipid", 1);
    set("/control/sensors_i2c/sensor0/chipaddress", 1);
    set("/control/sensors_i2c/sensor0/channels", 1);
    set("/control/sensors_i2c/sensor0/channel0/mapto_sensor", 0);
    set("/control/sensors_i2c/sensor1/enabled", 1);
    set("/control/sensors_i2c/sensor1/chipid", 67);
    set("/control/sensors_i2c/sensor1/chipaddress", 2);
    set("/control/sensors_i2c/sensor1/channels", 0);
    set("/control/sensors_i2c/sensor1/outchannels", 2);
    set("/control/sensors_i2c/sensor1/channel0/mapfrom_actor", 0);
    set("/control/sensors_i2c/sensor1/channel1/mapfrom_actor", 1);
    set("/control/sensors_logical/max_sensors", 1);
    set("/control/sensors_logical/sensor0/function", 1);
    set("/control/actors/max_actors", 2);
    set("/control/actors/actor0/enabled", 1);
    set("/control/actors/actor0/mapto_sensor", -1);
    set("/control/actors/actor0/wattmapto_sensor", -1);
    set("/control/actors/actor1/enabled", 1);
    set("/control/actors/actor1/mapto_sensor", -1);
    set("/control/actors/actor1/wattmapto_sensor", -1);
    set("/control/matrix/max_rules", 2);
    set("/control/matrix/rule0/enabled", 1);
    set("/control/matrix/rule0/left_number", 0);
    set("/control/matrix/rule0/operator_type", 4);
    set("/control/matrix/rule0/right_number", -2);
    // Right number -2 compares against the constant in right_parameter; at the board's starting 30
    // degrees this rule holds and requests actor 0 on.
    set_float("/control/matrix/rule0/right_parameter", 25.0);
    set("/control/matrix/rule0/action_number_on", 0);
    set("/control/matrix/rule0/action_number_off", -1);
    set("/control/matrix/rule1/enabled", 1);
    set("/control/matrix/rule1/left_number", 0);
    set("/control/matrix/rule1/operator_type", 1);
    set("/control/matrix/rule1/right_number", -2);
    // Same threshold as rule 0, so one of the two rules applies at any temperature: at 20 degrees
    // this one switches actor 0 off.
    set_float("/control/matrix/rule1/right_parameter", 25.0);
    set("/control/matrix/rule1/action_number_on", -1);
    set("/control/matrix/rule1/action_number_off", 0);
    set("/timers/max_timer", 1);
  }

  void board(const std::string& lines) { korvex::test::write_board(root, lines); }
  // SetUp has already written the board, so the daemon's first reading sees 30 degrees.
  void start() { daemon = korvex::test::start_tessad(root); }
  // The relay module's latch as the board records it.
  bool relay_latch_is(const char* byte) {
    // The module's outputs read active low: all off is 0xFF, actor 0 on clears bit 0 to give 0xFE,
    // and actor 1 on clears bit 1 to give 0xFD.
    return root.read("/etc/test.board.state").find(std::string("addr=2 out ") + byte) != std::string::npos;
  }
  // Reads the value tessad wants for the actor from the attachment w, which must be attached
  // before the first call.
  std::int32_t wanted(int actor) {
    korvex::shm::SensorValueRecord r{};
    korvex::shm::read_record(w, actor, r);
    return r.value_int;
  }

  TempRoot root;
  korvex::store::Db db;
  std::unique_ptr<Process> daemon;
  korvex::shm::Attachment w;
};

TEST_F(SwitchingDaemonTest, TemperatureAboveAConstantSwitchesTheRelayAndBack) {
  start();
  w = korvex::shm::attach(korvex::shm::Segment::Actor_w_data);
  ASSERT_TRUE(w);
  // The daemon polls on its own schedule, so the latch is waited for; on failure the board's state
  // file is printed.
  ASSERT_TRUE(eventually([&] { return relay_latch_is("0xFE"); })) << root.read("/etc/test.board.state");
  EXPECT_EQ(wanted(0), 1);
  // Actor_r_data holds what the actor reports back, as opposed to the wanted value in
  // Actor_w_data.
  auto r = korvex::shm::attach(korvex::shm::Segment::Actor_r_data);
  korvex::shm::SensorValueRecord rec{};
  ASSERT_TRUE(korvex::shm::read_record(r, 0, rec));
  EXPECT_EQ(rec.value_int, 1);  // the channel's actor reports what it was set to

  // Dropping the LM75 to 20 degrees brings rule 1 into force, which clears actor 0 and lets bit 0
  // go back high.
  board("chip lm75 bus=0 addr=1 temp=20\nchip pcf8574 bus=0 addr=2\n");
  EXPECT_TRUE(eventually([&] { return relay_latch_is("0xFF"); })) << root.read("/etc/test.board.state");
  EXPECT_EQ(wanted(0), 0);
  EXPECT_TRUE(daemon->running());
}

TEST_F(SwitchingDaemonTest, ATimerSwitchesAnActorAtItsSecond) {
  // Rules off: only the timer switches.
  set("/control/matrix/max_rules", 0);
  start();
  w = korvex::shm::attach(korvex::shm::Segment::Actor_w_data);
  ASSERT_TRUE(w);
  auto count = korvex::shm::attach(korvex::shm::Segment::Sensorcount);
  // Three counted cycles with no rules and no timer show that actor 1 stays at 0 before the timer
  // is configured.
  ASSERT_TRUE(eventually([&] { return korvex::shm::read_counter(count) >= 3; }));
  EXPECT_EQ(wanted(1), 0);

  // Due three seconds ahead in local time; for example, a time of 10:15:58 gives 10:16:01, whose
  // weekday, hour, minute and second are written below.
  std::time_t due = std::time(nullptr) + 3;
  std::tm tm{};
  localtime_r(&due, &tm);
  // Indexed by tm_wday, where 0 is Sunday, so the name picks the flag for the due day.
  static constexpr const char* kDay[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
  std::string day = std::string("/timers/timer0/start/") + kDay[tm.tm_wday];
  set("/timers/timer0/enabled", 1);
  set(day.c_str(), 1);
  set("/timers/timer0/start/hour", tm.tm_hour);
  set("/timers/timer0/start/min", tm.tm_min);
  set("/timers/timer0/start/sec", tm.tm_sec);
  set("/timers/timer0/start/action", 1);
  set("/timers/timer0/start/actor", 1);
  set("/timers/reload_timer", 1);

  // reload_timer asks the running daemon to read the timers again; fifteen seconds leaves room
  // well beyond the three-second lead.
  ASSERT_TRUE(eventually([&] { return wanted(1) == 1; }, std::chrono::seconds(15)));
  EXPECT_GE(std::time(nullptr), due);  // not before its second
  // Actor 1 drives output 1, so switching it clears bit 1: 0xFD.
  EXPECT_TRUE(eventually([&] { return relay_latch_is("0xFD"); })) << root.read("/etc/test.board.state");
}

}  // namespace
