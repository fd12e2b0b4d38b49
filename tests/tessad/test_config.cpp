// Global settings, the physical sensor table (load, bounds, write back) and
// the factory configuration of the internal modules.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/log.h"
#include "tessad/factory.h"
#include "tessad/physical.h"
#include "tessad/settings.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// Compares whole lines exactly, so a log line only matches when every character, including its
// level prefix, is the same; an empty vector always gives false.
bool has_line(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

// None of the global keys is set, so every setting loads as 0 and the log threshold follows the
// loaded level of 0.
TEST_F(TessadTest, GlobalSettingsAllAbsentReadAsZero) {
  set("/control/tessad/flag_globalsettings", 1);
  load_global_settings(*st);
  const Settings& s = st->settings;
  EXPECT_EQ(s.log_level, 0);
  EXPECT_EQ(korvex::log::threshold(), 0);
  EXPECT_EQ(s.delay_between_measurements, 0);
  EXPECT_EQ(s.powersave_enabled, 0);
  EXPECT_EQ(s.historyinterval, 0);
  EXPECT_EQ(s.local_air_pressure, 0.0);
  // The load acknowledges the reload request by writing its flag back to 0.
  EXPECT_EQ(get("/control/tessad/flag_globalsettings"), 0);
  // Level 0: the load's own level-3 lines are not written.
  EXPECT_EQ(log(), "");
}

// Each stored value is cut to the width of its field, and the loaded log level takes effect before
// the load writes its own summary lines.
TEST_F(TessadTest, GlobalSettingsKeepTheirWidthsAndLogAtOnce) {
  set("/control/tessad/log_level", 3);
  set("/control/tessad/delay_between_measurements", 250);
  set("/control/tessad/powersave/enabled", 1);
  set("/control/tessad/powersave/offtime", 7);
  set("/control/tessad/powersave/boottime", 2);
  set("/control/tessad/historyinterval", 65536 + 30);  // 16 bits kept
  set_float("/control/sensor_units/local_air_pressure", 1013.5);
  set("/control/tessad/svg_width", 640);
  set("/control/tessad/svg_height", 200);
  set("/control/tessad/lcd_enabled", 257);  // a byte
  set_text("/control/devicename", "a name longer than the forty bytes the device name holds");
  load_global_settings(*st);
  const Settings& s = st->settings;
  // 65536 + 30 = 65566, and only the low 16 bits survive, which leaves 30.
  EXPECT_EQ(s.historyinterval, 30);
  // 257 is 0x101, and keeping one byte leaves 0x01.
  EXPECT_EQ(s.lcd_enabled, 1);
  // The expected text is the first 39 characters, which with the terminator fill the forty-byte
  // field.
  EXPECT_EQ(std::string(s.devicename), "a name longer than the forty bytes the ");
  EXPECT_EQ(korvex::log::threshold(), 3);
  auto lines = log_lines();
  // The summary appears although the threshold was 0 before the load, because level 3 was applied
  // first; the air pressure is printed with two decimals and "mBar".
  EXPECT_TRUE(has_line(lines,
                       "[3]Global Configuration data read. Loglevel:3, Delay:250, PS_enabled:1, PS_offtime:7, "
                       "PS_boottime:2, air_pressure:1013.50mBar, History:30"));
  EXPECT_TRUE(has_line(lines, "[3]SVG_X:640, SVG_Y:200, Remote:0, rCount:0, rXML:0"));
}

// Codes with no entry of their own, including negative and very large ones, give an empty suffix
// rather than failing.
TEST_F(TessadTest, UnitSuffixesByFunctionCode) {
  load_global_settings(*st);
  struct Case {
    int code;
    const char* suffix;
  } cases[] = {{0, ""},        {1, " deg.C"}, {2, " % RH"}, {3, " V DC"}, {7, " W"},  {10, " lux"},
               {12, ""},       {14, " V DC"}, {16, " mBar"}, {17, ""},     {-1, ""}, {30000, ""}};
  // Streaming the code names the failing case in the message.
  for (const Case& c : cases) EXPECT_STREQ(unit_suffix(st->settings, c.code), c.suffix) << c.code;
}

// Sensors 0 and 127 are enabled, so the loaded count shows how many of them fall under the bound.
// A value of 200 or -1 is replaced by 128 with a warning, so both sensors load. A value of 0 loads
// none, 5 loads only sensor 0, and 128 loads both without a warning.
TEST_F(TessadTest, MaxSensorsIsBoundedAndReported) {
  struct Case {
    long max;
    long loaded;
    bool cut;
  } cases[] = {{200, 2, true}, {-1, 2, true}, {0, 0, false}, {5, 1, false}, {128, 2, false}};
  for (const Case& c : cases) {
    // Emptying the log each round keeps earlier rounds from matching this round's checks.
    root.write("/www/reports/tessad.log", "");
    sensor_key(0, "enabled", 1);
    sensor_key(127, "enabled", 1);
    set("/control/sensors_i2c/max_sensors", c.max);
    set("/control/sensors_i2c/flag_sensorsettings", 1);
    // The return value counts enabled sensors below the bound, not the bound itself.
    EXPECT_EQ(load_physical_sensors(*st), c.loaded) << c.max;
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

// Only three slots are read, and sensor 2 is enabled but has zero input channels.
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

  // Sensor 1 is disabled, so only sensors 0 and 2 count.
  EXPECT_EQ(load_physical_sensors(*st), 2);
  const PhysicalSensor& p = st->sensors[0];
  EXPECT_STREQ(p.name, "rack \"A\"");
  // 12 requested channels are clamped to 8 with the warning checked below; 9 output channels are
  // also clamped to 8.
  EXPECT_EQ(p.channels, 8);
  EXPECT_EQ(p.outchannels, 8);
  EXPECT_EQ(p.bus, 1);
  EXPECT_EQ(p.group, 3);
  EXPECT_EQ(p.port, 4);
  EXPECT_EQ(p.speed, 5);
  EXPECT_EQ(p.priority, -1);
  EXPECT_EQ(p.in[7].mapto_sensor, 12);
  EXPECT_EQ(p.in[7].multiply2, 4.0);
  // An enabled sensor that is read takes 0 for a missing key, not the preset of 1.0 that unread
  // channels keep.
  EXPECT_EQ(p.in[0].multiply1, 0.0);  // present sensor, absent key: 0
  EXPECT_EQ(p.out[2].out_value_float, 2.0);
  EXPECT_EQ(p.out[2].mapfrom_actor, 6);
  EXPECT_TRUE(has_line(log_lines(),
                       "[2]Configured value /control/sensors_i2c/sensor0/channels is 12; larger than 8, using 8 "
                       "instead."));

  const PhysicalSensor& off = st->sensors[1];
  // A disabled sensor's leftover keys are not read; it ends with chipid 0, one input channel and
  // no outputs.
  EXPECT_EQ(off.chipid, 0);
  EXPECT_EQ(off.channels, 1);
  EXPECT_EQ(off.outchannels, 0);
  // Unread channels keep their presets.
  EXPECT_EQ(st->sensors[2].in[0].mapto_sensor, -1);
  EXPECT_EQ(st->sensors[2].in[0].multiply1, 1.0);
  EXPECT_EQ(st->sensors[2].in[0].raw_int, korvex::VALUE_UNSET_INT);
}

// A second load with a smaller bound must turn off sensors that an earlier load enabled.
TEST_F(TessadTest, ShrinkingTheCountStopsTheSensorsAboveIt) {
  set("/control/sensors_i2c/max_sensors", 5);
  for (int i = 0; i < 5; ++i) sensor_key(i, "enabled", 1);
  EXPECT_EQ(load_physical_sensors(*st), 5);
  set("/control/sensors_i2c/max_sensors", 2);
  EXPECT_EQ(load_physical_sensors(*st), 2);
  // Index 4 is above the new bound of 2, so it is left disabled.
  EXPECT_EQ(st->sensors[4].enabled, 0);
}

// Writing index 10 while the count is 5 raises the count to index + 1 = 11 so the sensor is loaded
// again.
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
  // Non-integral floats are written with two decimals, while 3.0 is written as "3".
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor10/channel1/mapto_math_add1"), "1.50");
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor10/channel0/out_value_float"), "3");
  // Channel 7 was never set and is written with its preset of -1.
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor10/channel7/mapto_sensor"), "-1");
  // Every channel keeps its own text.
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor10/channel1/out_value_string"), "second");
  EXPECT_TRUE(has_line(log_lines(), "[3]Configuration data for physical Sensor 10 written."));

  // A lower index leaves the count alone; what was written loads back.
  write_physical_sensor(*st, 3);
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 11);
  // A separate State reading the same configuration shows that the name's quotes and apostrophe
  // and each channel's own string survive the round trip.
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

// The factory write returns true for model 229 and fills the counts, names, display pages and the
// physical table.
TEST_F(TessadTest, FactoryConfigurationOfTheQm229) {
  set("/control/actors/reload_counter", 4);
  ASSERT_TRUE(write_factory_configuration(st->config.get(), 229));
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 5);
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 9);
  EXPECT_EQ(get("/control/sensors_display/page0/max_sensors"), 9);
  EXPECT_EQ(get("/control/actors/max_actors"), 8);
  // The reload counter moves from 4 to 5, so a running loop sees a change.
  EXPECT_EQ(get("/control/actors/reload_counter"), 5);
  EXPECT_EQ(get_text("/control/sensors_logical/sensor6/name"), "Digital In 1");
  EXPECT_EQ(get_text("/control/sensors_logical/sensor6/limit_max"), "1.50");
  EXPECT_EQ(get_text("/control/sensors_logical/sensor0/comment"), "mounted inside the QM229 main unit");
  EXPECT_EQ(get_text("/control/actors/actor2/name"), "Power Relay 2");
  EXPECT_EQ(get_text("/control/actors/actor5/name"), "Reed Relay 1");
  EXPECT_EQ(get_text("/control/actors_display/page0/page_headline"), "Actors");
  EXPECT_EQ(get("/control/sensors_display/page0/sensor8"), 8);
  // In the factory write this value string is stored as "-2048000.00".
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor1/channel0/value_string"), "-2048000.00");

  // Loading the written table proves that it holds five enabled chips.
  ASSERT_EQ(load_physical_sensors(*st), 5);
  struct Expect {
    int chipid, address, inputs, outputs, type;
    const char* chipname;
  } expect[] = {{2, 3, 1, 0, 1, "LM92"},
                {129, 0, 4, 0, 33, "ADS1100"},
                {198, 2, 4, 0, 0, "PCF8574"},
                {67, 1, 0, 8, 0, "PCF8574"},
                {164, 0, 0, 0, 0, "PCF8574A"}};
  for (int i = 0; i < 5; ++i) {
    const PhysicalSensor& p = st->sensors[i];
    EXPECT_EQ(p.chipid, expect[i].chipid) << i;
    EXPECT_EQ(p.chipaddress, expect[i].address) << i;
    EXPECT_EQ(p.channels, expect[i].inputs) << i;
    EXPECT_EQ(p.outchannels, expect[i].outputs) << i;
    EXPECT_EQ(p.qm217_typ, expect[i].type) << i;
    EXPECT_STREQ(p.chipname, expect[i].chipname) << i;
    // Every chip gets the same speed of 25.
    EXPECT_EQ(p.speed, 25) << i;
  }
  EXPECT_EQ(st->sensors[1].in[3].mapto_sensor, 4);
  EXPECT_EQ(st->sensors[1].in[3].function, 3);
  EXPECT_EQ(st->sensors[2].in[0].mapto_sensor, 5);
  EXPECT_EQ(st->sensors[3].out[7].mapfrom_actor, 7);
  EXPECT_EQ(st->sensors[3].out[7].out_value_command, 0);
}

TEST_F(TessadTest, FactoryConfigurationOfTheQm226AndOtherModels) {
  // Models 0 and 228 are refused with false and leave the configuration untouched, which the empty
  // text of max_sensors confirms.
  EXPECT_FALSE(write_factory_configuration(st->config.get(), 0));
  EXPECT_FALSE(write_factory_configuration(st->config.get(), 228));
  EXPECT_EQ(get_text("/control/sensors_i2c/max_sensors"), "");

  ASSERT_TRUE(write_factory_configuration(st->config.get(), 226));
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 4);
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 1);
  EXPECT_EQ(get("/control/actors/max_actors"), 16);
  EXPECT_EQ(get("/control/actors/reload_counter"), 1);
  EXPECT_EQ(get_text("/control/actors/actor15/name"), "LED 15");
  EXPECT_EQ(get_text("/control/actors_display/page0/page_headline"), "LEDs");
  EXPECT_EQ(get("/control/actors_display/page0/max_actors"), 16);
  ASSERT_EQ(load_physical_sensors(*st), 4);
  // The fourth chip on the 226 drives LEDs 8 to 15, so its output 0 maps from actor 8, while the
  // third chip's output 7 maps from actor 7.
  EXPECT_STREQ(st->sensors[3].comment, "bit 0...7: LEDs 8...15");
  EXPECT_EQ(st->sensors[3].chipaddress, 4);
  EXPECT_EQ(st->sensors[3].out[0].mapfrom_actor, 8);
  EXPECT_EQ(st->sensors[2].out[7].mapfrom_actor, 7);
}

}  // namespace
}  // namespace tessad::test
