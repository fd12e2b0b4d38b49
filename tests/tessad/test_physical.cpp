// The physical sensor table: load, bounds, write back.
#include <gtest/gtest.h>

#include "tessad/physical.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// Sensors 0 and 127 are enabled. Both 200 and -1 are reported as too large and cut to 128, which
// loads both sensors. 0 loads none, 5 loads only sensor 0, and 128 loads both without a message.
TEST_F(TessadTest, MaxSensorsIsBoundedAndReported) {
  struct Case {
    long max;
    long loaded;
    bool cut;
  } cases[] = {{200, 2, true}, {-1, 2, true}, {0, 0, false}, {5, 1, false}, {128, 2, false}};
  for (const Case& c : cases) {
    // The log is emptied per case, so has_line only sees this load.
    root.write("/www/reports/tessad.log", "");
    sensor_key(0, "enabled", 1);
    sensor_key(127, "enabled", 1);
    set("/control/sensors_i2c/max_sensors", c.max);
    set("/control/sensors_i2c/flag_sensorsettings", 1);
    EXPECT_EQ(load_physical_sensors(*st), c.loaded) << c.max;
    // Each load clears flag_sensorsettings.
    EXPECT_EQ(get("/control/sensors_i2c/flag_sensorsettings"), 0);
    auto lines = log_lines();
    char msg[200];
    std::snprintf(msg, sizeof msg,
                  "[2]Configured value /control/sensors_i2c/max_sensors is %ld; larger than MAX_SENSORS, using "
                  "MAX_SENSORS=128 instead.",
                  c.max);
    EXPECT_EQ(has_line(lines, msg), c.cut) << c.max;
    std::snprintf(msg, sizeof msg, "[3]Configuration data for %ld physical Sensors read.", c.loaded);
    EXPECT_TRUE(has_line(lines, msg)) << c.max;
  }
}

// With a count of 3, sensors 0 and 2 load. channels 12 is cut to 8 with a log line, outchannels 9
// also ends at 8, and the text "2.75" loads as 2.0. Disabled sensor 1 gets defaults despite its
// stored keys.
TEST_F(TessadTest, PhysicalLoadReadsChannelsAndCutsCounts) {
  set("/control/sensors_i2c/max_sensors", 3);
  sensor_key(0, "enabled", 1);
  set_text("/control/sensors_i2c/sensor0/name", "rack \"A\"");
  sensor_key(0, "chipid", 67);
  sensor_key(0, "channels", 12);
  sensor_key(0, "outchannels", 9);
  sensor_key(0, "bus", 1);
  sensor_key(0, "group", 3);
  sensor_key(0, "port", 4);
  sensor_key(0, "speed", 5);
  sensor_key(0, "priority", -1);
  set("/control/sensors_i2c/sensor0/channel7/mapto_sensor", 12);
  set_float("/control/sensors_i2c/sensor0/channel7/mapto_math_multiply2", 4.0);
  set_text("/control/sensors_i2c/sensor0/channel2/out_value_float", "2.75");
  set("/control/sensors_i2c/sensor0/channel2/mapfrom_actor", 6);
  // Sensor 1 disabled with a configuration left behind.
  sensor_key(1, "enabled", 0);
  sensor_key(1, "chipid", 2);
  sensor_key(1, "outchannels", 3);
  sensor_key(2, "enabled", 1);
  sensor_key(2, "channels", 0);

  EXPECT_EQ(load_physical_sensors(*st), 2);
  const PhysicalSensor& p = st->sensors[0];
  EXPECT_STREQ(p.name, "rack \"A\"");
  EXPECT_EQ(p.channels, 8);
  EXPECT_EQ(p.outchannels, 8);
  EXPECT_EQ(p.bus, 1);
  EXPECT_EQ(p.group, 3);
  EXPECT_EQ(p.port, 4);
  EXPECT_EQ(p.speed, 5);
  EXPECT_EQ(p.priority, -1);
  EXPECT_EQ(p.in[7].mapto_sensor, 12);
  EXPECT_EQ(p.in[7].multiply2, 4.0);
  // A loaded channel whose key is missing reads 0, whereas the channels sensor 2 never reads keep
  // the presets 1.0, -1 and the unset raw value.
  EXPECT_EQ(p.in[0].multiply1, 0.0);  // present sensor, absent key: 0
  EXPECT_EQ(p.out[2].out_value_float, 2.0);
  EXPECT_EQ(p.out[2].mapfrom_actor, 6);
  EXPECT_TRUE(has_line(log_lines(),
                       "[2]Configured value /control/sensors_i2c/sensor0/channels is 12; larger than 8, using 8 "
                       "instead."));

  const PhysicalSensor& off = st->sensors[1];
  EXPECT_EQ(off.chipid, 0);
  EXPECT_EQ(off.channels, 1);
  EXPECT_EQ(off.outchannels, 0);
  // Unread channels keep their presets.
  EXPECT_EQ(st->sensors[2].in[0].mapto_sensor, -1);
  EXPECT_EQ(st->sensors[2].in[0].multiply1, 1.0);
  EXPECT_EQ(st->sensors[2].in[0].raw_int, korvex::VALUE_UNSET_INT);
}

// Lowering the count from 5 to 2 disables sensor 4 in memory, not just in the count.
TEST_F(TessadTest, ShrinkingTheCountStopsTheSensorsAboveIt) {
  set("/control/sensors_i2c/max_sensors", 5);
  for (int i = 0; i < 5; ++i) sensor_key(i, "enabled", 1);
  EXPECT_EQ(load_physical_sensors(*st), 5);
  set("/control/sensors_i2c/max_sensors", 2);
  EXPECT_EQ(load_physical_sensors(*st), 2);
  EXPECT_EQ(st->sensors[4].enabled, 0);
}

// Writing index 10 while the count is 5 raises max_sensors to 11, index plus one. Floats are
// written as text, 1.5 as "1.50" and 3.0 as "3". Channel 7 is written too although channels is 2.
TEST_F(TessadTest, WritingASensorBeyondTheCountRaisesIt) {
  set("/control/sensors_i2c/max_sensors", 5);
  PhysicalSensor& p = st->sensors[10];
  p.enabled = 1;
  std::snprintf(p.name, sizeof p.name, "%s", "it's \"here\"");
  p.chipid = 67;
  p.channels = 2;
  p.outchannels = 2;
  p.priority = -3;
  p.in[1].mapto_sensor = 9;
  p.in[1].add1 = 1.5;
  p.out[0].out_value_float = 3.0;
  std::snprintf(p.out[0].out_value_string, sizeof p.out[0].out_value_string, "%s", "first");
  std::snprintf(p.out[1].out_value_string, sizeof p.out[1].out_value_string, "%s", "second");
  write_physical_sensor(*st, 10);
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 11);
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor10/channel1/mapto_math_add1"), "1.50");
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor10/channel0/out_value_float"), "3");
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor10/channel7/mapto_sensor"), "-1");
  // Every channel keeps its own text.
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor10/channel1/out_value_string"), "second");
  EXPECT_TRUE(has_line(log_lines(), "[3]Configuration data for physical Sensor 10 written."));

  // A lower index leaves the count alone; what was written loads back.
  write_physical_sensor(*st, 3);
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 11);
  // A fresh State reading the store proves the values, quotes included, came from the
  // configuration, not from the first state's memory.
  auto copy = std::make_unique<State>();
  copy->config = korvex::store::open_config();
  load_physical_sensors(*copy);
  const PhysicalSensor& q = copy->sensors[10];
  EXPECT_STREQ(q.name, "it's \"here\"");
  EXPECT_EQ(q.chipid, 67);
  EXPECT_EQ(q.priority, -3);
  EXPECT_EQ(q.in[1].mapto_sensor, 9);
  EXPECT_EQ(q.in[1].add1, 1.5);
  EXPECT_STREQ(q.out[1].out_value_string, "second");
}

}  // namespace
}  // namespace tessad::test
