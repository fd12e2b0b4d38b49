// Actors: the load, boot defaults, requests and their application, output
// channels from the desired values, mirroring of reported values, storing.
#include <gtest/gtest.h>

#include <string>

#include "common/shm.h"
#include "tessad/actors.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// key writes /control/actors/actor<i>/<suffix>; w() and r() are the desired and the reported actor
// records in shared memory.
class ActorTest : public TessadTest {
 protected:
  void key(int i, const char* suffix, long v) {
    set(("/control/actors/actor" + std::to_string(i) + "/" + suffix).c_str(), v);
  }
  korvex::shm::SensorValueRecord* w() { return st->shm.actor_w_data.records(); }
  korvex::shm::SensorValueRecord* r() { return st->shm.actor_r_data.records(); }
};

TEST_F(ActorTest, LoadReadsAtMost128AndOnlyEnabledOnes) {
  set("/control/actors/reload_counter", 6);
  set("/control/actors/max_actors", 200);
  key(0, "enabled", 1);
  set_text("/control/actors/actor0/name", "Pump");
  key(0, "type", 3);
  key(0, "bootdefault", 1);
  key(0, "wattmapto_sensor", 9);
  key(1, "enabled", 0);
  key(1, "mapto_sensor", 4);
  key(127, "enabled", 1);
  key(127, "mapto_sensor", -1);
  key(128, "enabled", 1);  // beyond the table, never read
  EXPECT_EQ(load_actors(*st), 2);
  EXPECT_EQ(st->snapshots.actors, 6);
  EXPECT_STREQ(st->actors[0].name, "Pump");
  EXPECT_EQ(st->actors[0].type, 3);
  EXPECT_EQ(st->actors[0].mapto_sensor, 0);  // missing tag reads as 0
  EXPECT_EQ(st->actors[0].wattmapto_sensor, 9);
  // A disabled entry gets the default name and mappings.
  EXPECT_STREQ(st->actors[1].name, "Actor 1");
  EXPECT_EQ(st->actors[1].mapto_sensor, -1);  // disabled: defaults
  EXPECT_EQ(st->actors[127].mapto_sensor, -1);
  EXPECT_NE(log().find("[2]Configured value /control/actors/max_actors is 200; larger than MAX_LOGICAL_ACTORS, "
                       "using MAX_LOGICAL_ACTORS=128 instead."),
            std::string::npos);
  EXPECT_NE(log().find("[4]Read Mapping Data for Actor#0; will be mapped to logical Sensor 0 (Watts to Sensor 9), "
                       "Bootefault:1"),
            std::string::npos);
  EXPECT_EQ(log_lines().back(), "[3]Actor configuration for 2 Actors read.");

  // Boot defaults touch only the integer of every record.
  w()[0].value_float = 7.0;
  w()[5].value_int = 9;
  apply_boot_defaults(*st);
  EXPECT_EQ(w()[0].value_int, 1);
  double f0 = w()[0].value_float;
  EXPECT_EQ(f0, 7.0);
  EXPECT_EQ(w()[5].value_int, 0);

  // A reload resets entries that are no longer enabled.
  key(0, "enabled", 0);
  load_actors(*st);
  EXPECT_EQ(st->actors[0].wattmapto_sensor, -1);
}

TEST_F(ActorTest, MirroringUsesTheReportedValue) {
  set("/control/actors/max_actors", 3);
  // Actor 0 maps to sensor 0 by default, actor 1 to no sensor, and actor 2 to sensor 5, with its
  // watts to sensor 6.
  key(0, "enabled", 1);  // mapto tag missing: sensor 0
  key(1, "enabled", 1);
  key(1, "mapto_sensor", -1);
  key(2, "enabled", 1);
  key(2, "mapto_sensor", 5);
  key(2, "wattmapto_sensor", 6);
  load_actors(*st);
  korvex::shm::write_actor_state(st->shm.actor_r_data, 0, 1);
  korvex::shm::write_actor_state(st->shm.actor_r_data, 1, 1);
  korvex::shm::write_actor_command(st->shm.actor_w_data, 2, 1);  // wanted on, still reported off
  korvex::shm::write_actor_state(st->shm.actor_r_data, 2, 0);
  r()[2].value_float = 123.456;
  // Mirroring takes the reported state, not the desired one, so sensor 5 gets 0 although actor 2
  // is wanted on. The watt sensor gets the float, hundredths with the fraction dropped as its
  // integer (123.456 gives 12345), and two decimals as text. Sensors that no actor maps to stay
  // unset.
  actor_copy_from_shm(*st);
  EXPECT_EQ(st->logical[0].value_int, 1);
  EXPECT_STREQ(st->logical[0].value_text, "1");
  EXPECT_EQ(st->logical[5].value_int, 0);
  EXPECT_DOUBLE_EQ(st->logical[5].value_float, 0.0);
  EXPECT_DOUBLE_EQ(st->logical[6].value_float, 123.456);
  EXPECT_EQ(st->logical[6].value_int, 12345);
  EXPECT_STREQ(st->logical[6].value_text, "123.46");
  for (int i : {1, 2, 3, 4, 7}) EXPECT_EQ(st->logical[i].value_int, korvex::VALUE_UNSET_INT) << i;
}

TEST_F(ActorTest, OutputChannelsFollowTheDesiredValue) {
  PhysicalSensor& p = st->sensors[3];
  p.enabled = 1;
  p.outchannels = 5;
  // Any positive desired value sets the channel to 1, and zero or negative sets it to 0 (5→1, 0→0,
  // -3→0, 1→1). The raw desired value is also written into the reported record.
  struct Case {
    int actor;
    long wanted;
    int out;
  } cases[] = {{10, 5, 1}, {11, 0, 0}, {12, -3, 0}, {13, 1, 1}};
  for (int j = 0; j < 4; ++j) {
    p.out[j].mapfrom_actor = static_cast<std::int16_t>(cases[j].actor);
    korvex::shm::write_actor_command(st->shm.actor_w_data, cases[j].actor, cases[j].wanted);
  }
  // Neither a mapping past the actor table nor a channel at or beyond outchannels is processed, so
  // both stay 0 and actor 14's reported record stays unset.
  p.out[4].mapfrom_actor = 300;  // beyond the table: ignored
  p.out[5].mapfrom_actor = 14;   // beyond outchannels
  korvex::shm::write_actor_command(st->shm.actor_w_data, 14, 1);
  actor_copyvalues(*st);
  for (int j = 0; j < 4; ++j) {
    const Case& c = cases[j];
    EXPECT_EQ(p.out[j].out_value_int, c.out) << j;
    EXPECT_EQ(p.out[j].out_value_float, c.out) << j;
    EXPECT_EQ(std::string(p.out[j].out_value_string), std::to_string(c.out)) << j;
    EXPECT_EQ(r()[c.actor].value_int, c.wanted) << j;  // the desired value reported back
  }
  EXPECT_EQ(p.out[4].out_value_int, 0);
  EXPECT_EQ(p.out[5].out_value_int, 0);
  EXPECT_EQ(r()[14].value_int, korvex::VALUE_UNSET_INT);
  EXPECT_NE(log().find("[4]Sensor 3 ch0 Outvalue: 1 (mapped from Actor 10)"), std::string::npos);
}

TEST_F(ActorTest, RequestsLastOneWinsAndApplyOnce) {
  // Requests for one actor keep the last value, so actor 4 gets 0; actor numbers 128 and -1 are
  // ignored. Applying writes the integer, float and string, overwrites the preset 1 and sets
  // pending to 0, while an untouched slot keeps -1.
  request_actor(*st, 4, 1);
  request_actor(*st, 4, 0);
  request_actor(*st, 9, 7);
  request_actor(*st, 128, 1);  // ignored
  request_actor(*st, -1, 1);
  w()[4].value_int = 1;
  matrix_actor_copy(*st);
  EXPECT_EQ(w()[4].value_int, 0);
  EXPECT_EQ(w()[9].value_int, 7);
  double f9 = w()[9].value_float;  // packed record: copy before comparing
  EXPECT_EQ(f9, 7.0);
  EXPECT_STREQ(w()[9].value_string, "7");
  EXPECT_EQ(st->requests[9].pending, 0);
  EXPECT_EQ(st->requests[5].pending, -1);
  // Applied requests are not applied again over another program's value.
  w()[9].value_int = 2;
  matrix_actor_copy(*st);
  EXPECT_EQ(w()[9].value_int, 2);
}

TEST_F(ActorTest, StoringOneActor) {
  // store_actor writes every field of the actor plus the actormapping enabled flag, and returns
  // false for an index past the table.
  Actor& a = st->actors[7];
  a.enabled = 1;
  std::snprintf(a.name, sizeof a.name, "%s", "Fan");
  a.type = 2;
  a.bootdefault = 1;
  a.mapto_sensor = 12;
  a.wattmapto_sensor = -1;
  EXPECT_TRUE(store_actor(*st, 7));
  EXPECT_EQ(get("/control/actors/actor7/enabled"), 1);
  EXPECT_EQ(get("/control/actors/actormapping7/enabled"), 1);
  EXPECT_EQ(get_text("/control/actors/actor7/name"), "Fan");
  EXPECT_EQ(get("/control/actors/actor7/type"), 2);
  EXPECT_EQ(get("/control/actors/actor7/bootdefault"), 1);
  EXPECT_EQ(get("/control/actors/actor7/mapto_sensor"), 12);
  EXPECT_EQ(get("/control/actors/actor7/wattmapto_sensor"), -1);
  EXPECT_FALSE(store_actor(*st, 128));
}

}  // namespace
}  // namespace tessad::test
