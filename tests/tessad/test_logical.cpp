// Logical sensors: the load with its bounds and colour fallbacks, and the
// copy step (remote values, channels with their correction, meta sensors,
// math with its trace, minimum and maximum, alarms, history sums).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tessad/logical.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// Fixture for logical sensors: the key helpers write one typed setting under a sensor's key path,
// and channel() wires an input of physical sensor 0 into a logical sensor, so each test builds its
// state directly.
class LogicalTest : public TessadTest {
 protected:
  // For example, key(3, "function", 1) sets /control/sensors_logical/sensor3/function to 1 through
  // tag().
  void key(int i, const char* suffix, long v) { set(tag(i, suffix).c_str(), v); }
  void key_text(int i, const char* suffix, const char* v) { set_text(tag(i, suffix).c_str(), v); }
  void key_float(int i, const char* suffix, double v) { set_float(tag(i, suffix).c_str(), v); }
  std::string tag(int i, const char* suffix) {
    return "/control/sensors_logical/sensor" + std::to_string(i) + "/" + suffix;
  }
  // Physical sensor 0, channel k, maps its raw value into logical sensor `to`.
  InputChannel& channel(int k, int to, double raw) {
    // Enables sensor 0 and only ever raises its channel count, so wiring channel 2 after channel 0
    // leaves three channels active.
    PhysicalSensor& p = st->sensors[0];
    p.enabled = 1;
    if (p.channels < k + 1) p.channels = static_cast<std::int16_t>(k + 1);
    InputChannel& c = p.in[k];
    c.mapto_sensor = static_cast<std::int16_t>(to);
    // The raw value is given in three matching forms: the integer is hundredths cut toward zero
    // and the text has two decimals, so 5 gives 500 and "5.00".
    c.raw_float = raw;
    c.raw_int = static_cast<std::int32_t>(raw * 100);
    std::snprintf(c.raw_text, sizeof c.raw_text, "%4.2f", raw);
    return c;
  }
  std::string trace() const { return root.read(kMathTraceFile); }
};

// Loads three slots and checks the stored fields, the colour presets, the default math operation
// and the log lines.
TEST_F(LogicalTest, LoadReadsConfiguredSensorsWithColourFallbacks) {
  set("/control/sensors_logical/max_sensors", 3);
  key(0, "function", 1);
  key_text(0, "name", "Outside");
  key(0, "value_int", 1234);
  key_float(0, "value_float", 12.34);
  key_text(0, "value_string", "12.34");
  key_float(0, "limit_max", 30.0);
  key_text(0, "graph", "FF00");           // too short: preset
  key_text(0, "meta/grid", "00FF00");     // six: kept
  key_text(0, "meta/background", "1234567");
  key_text(0, "meta/2/graph", "");
  key(0, "math/enabled", 1);
  key(0, "math/1/operation", 3);
  key_float(0, "math/1/constant", 2.5);
  key(1, "function", 0);
  key_text(1, "name", "never read");
  key(2, "function", 2);
  key(3, "function", 1);  // beyond max_sensors
  // Sensor 1 has function 0 and sensor 3 lies beyond max_sensors 3, so only sensors 0 and 2 count
  // toward the result of 2.
  EXPECT_EQ(load_logical_sensors(*st), 2);

  const LogicalSensor& l = st->logical[0];
  EXPECT_STREQ(l.name, "Outside");
  EXPECT_EQ(l.value_int, 1234);
  EXPECT_DOUBLE_EQ(l.value_float, 12.34);
  EXPECT_STREQ(l.value_text, "12.34");
  EXPECT_DOUBLE_EQ(l.limit_max, 30.0);
  EXPECT_DOUBLE_EQ(l.limit_min, 0.0);  // missing reads as 0, no preset
  // Each colour field has its own preset: graph and meta graph fall back to FFFF00, the background
  // of seven characters to 000000.
  EXPECT_STREQ(l.graph, "FFFF00");
  EXPECT_STREQ(l.grid, "00FF00");
  EXPECT_STREQ(l.background, "000000");
  EXPECT_STREQ(l.meta_graph[2], "FFFF00");
  EXPECT_EQ(l.math_op[1], 3);
  EXPECT_EQ(l.math_op[0], 0);  // missing: assign
  EXPECT_DOUBLE_EQ(l.math_constant[1], 2.5);
  // A slot with function 0 gets the placeholder name; its stored name is never taken.
  EXPECT_STREQ(st->logical[1].name, "(unused)");
  EXPECT_EQ(st->logical[2].function, 2);
  EXPECT_EQ(st->logical[3].function, 0);
  EXPECT_EQ(get("/control/sensors_i2c/flag_logicalsettings"), 0);
  auto lines = log_lines();
  // The level-4 line lists every loaded field, floats with two decimals, so absent limits show as
  // 0.00.
  EXPECT_NE(log().find("[4]Read Config Data for LogicS.#0: Name:Outside, Function:1, intV:1234, floatV:12.34, "
                       "StringV:12.34, minLimit:0.00, maxLimit:30.00, minDisplay:0.00, maxDisplay:0.00, "
                       "Minimum:0.00, Maximum:0.00"),
            std::string::npos);
  EXPECT_EQ(lines.back(), "[3]Configuration data for 2 logical Sensors read.");
}

// A count of 0 loads nothing and logs nothing; 200 and -1 both fall back to 128 with the message.
TEST_F(LogicalTest, LoadBoundsTheCount) {
  struct Case {
    long max_sensors;
    long configured;
    bool message;
  } cases[] = {{0, 0, false}, {200, 128, true}, {-1, 128, true}};
  for (const Case& c : cases) {
    // Empties the log so that each case's message check sees only its own load.
    root.write("/www/reports/tessad.log", "");
    set("/control/sensors_logical/max_sensors", c.max_sensors);
    // All 128 slots are configured, so the returned count shows the bound alone.
    for (int i = 0; i < 128; ++i) key(i, "function", 1);
    EXPECT_EQ(load_logical_sensors(*st), c.configured) << c.max_sensors;
    EXPECT_EQ(log().find("larger than MAX_LOGICAL_SENSORS, using MAX_LOGICAL_SENSORS=128 instead.") !=
                  std::string::npos,
              c.message)
        << c.max_sensors;
    // With a count of 0 every slot is reset to the placeholder name and function 0.
    if (c.configured == 0) {
      for (const LogicalSensor& l : st->logical) {
        EXPECT_STREQ(l.name, "(unused)");
        EXPECT_EQ(l.function, 0);
      }
    }
  }
}

// The correction applies add1, multiply1, add2, multiply2 in that order: raw 5 gives ((5+1)*2+3)*4
// = 60, stored as 6000 hundredths and "60.00".
TEST_F(LogicalTest, ChannelsMapWithTheirCorrection) {
  struct Case {
    int math;
    double add1, mul1, add2, mul2, raw;
    double value;
    std::int32_t integer;
    const char* text;
  } cases[] = {
      {1, 1, 2, 3, 4, 5, 60.0, 6000, "60.00"},
      {0, 1, 2, 3, 4, 5, 5.0, 500, "5.00"},           // correction off: raw as it is
      {1, 0, 1, 0, 1, -1.237, -1.237, -123, "-1.24"},  // truncated toward zero
  };
  for (const Case& c : cases) {
    // Every case reuses channel 0 into logical sensor 4, overwriting the previous case's settings.
    InputChannel& ch = channel(0, 4, c.raw);
    ch.mapto_math_enabled = static_cast<std::int16_t>(c.math);
    ch.add1 = c.add1;
    ch.multiply1 = c.mul1;
    ch.add2 = c.add2;
    ch.multiply2 = c.mul2;
    copy_values(*st);
    const LogicalSensor& l = st->logical[4];
    EXPECT_DOUBLE_EQ(l.value_float, c.value) << c.text;
    EXPECT_EQ(l.value_int, c.integer) << c.text;
    EXPECT_STREQ(l.value_text, c.text);
  }
  // A later channel on the same sensor wins; one beyond the table is skipped.
  channel(1, 4, 7.0);
  // Target 300 lies outside the table and is skipped, so sensor 4 keeps the 7.0 from channel 1,
  // which is copied after channel 0.
  channel(2, 300, 9.0);
  copy_values(*st);
  EXPECT_DOUBLE_EQ(st->logical[4].value_float, 7.0);
}

// Remote texts are parsed into float, hundredths and text; sensor 6 reads sensor 5 in the same
// pass, so meta sensors are filled after the remote values.
TEST_F(LogicalTest, RemoteValuesAndMetaSensors) {
  st->remote.max_pages = 40;  // beyond the table: the 32 there are copied
  st->remote.pages[1].max_sensors = 2;
  st->remote.pages[1].sensors[1].target = 5;
  std::snprintf(st->remote.pages[1].sensors[1].value, 256, "%s", "21.5");
  st->remote.pages[1].sensors[0].target = 200;  // ignored
  // Texts far beyond 32 bits in hundredths saturate instead of wrapping.
  st->remote.pages[2].max_sensors = 2;
  st->remote.pages[2].sensors[0].target = 8;
  std::snprintf(st->remote.pages[2].sensors[0].value, 256, "%s", "1e20");
  st->remote.pages[2].sensors[1].target = 9;
  std::snprintf(st->remote.pages[2].sensors[1].value, 256, "%s", "-nan");
  st->logical[6].meta_enabled = 1;
  st->logical[6].meta[0] = 5;
  st->logical[7].meta_enabled = 1;
  st->logical[7].meta[0] = -1;  // no source
  copy_values(*st);
  EXPECT_DOUBLE_EQ(st->logical[5].value_float, 21.5);
  EXPECT_EQ(st->logical[5].value_int, 2150);
  EXPECT_STREQ(st->logical[5].value_text, "21.5");
  EXPECT_EQ(st->logical[6].value_int, 2150);
  EXPECT_STREQ(st->logical[6].value_text, "21.5");
  EXPECT_EQ(st->logical[7].value_int, korvex::VALUE_UNSET_INT);
  // "1e20" is 1e22 hundredths and saturates to the largest 32-bit value; "-nan" stores 0.
  EXPECT_EQ(st->logical[8].value_int, 2147483647);
  EXPECT_EQ(st->logical[9].value_int, 0);
}

// Operation 0 assigns the source, 1 adds the constant and 4 divides by it; the -1 entries write no
// trace line.
TEST_F(LogicalTest, MathStepsAndTheirTrace) {
  channel(0, 1, 10.0);
  LogicalSensor& l = st->logical[2];
  l.math_enabled = 1;
  l.math_op = {0, 1, 4, -1};
  l.math_source = {1, -1, -1, -1};
  l.math_constant = {0.0, 2.0, 4.0, 0.0};
  LogicalSensor& z = st->logical[3];
  z.math_enabled = 1;
  z.math_op = {0, 4, -1, -1};
  z.math_constant = {7.0, 0.0, 0.0, 0.0};
  copy_values(*st);
  EXPECT_DOUBLE_EQ(l.value_float, 3.0);  // (10 + 2) / 4
  EXPECT_EQ(l.value_int, 300);
  // Math results get a text nine characters wide with two decimals, unlike the channel's "%4.2f".
  EXPECT_STREQ(l.value_text, "     3.00");
  // Dividing sensor 3's assigned 7 by 0 logs the error in the trace and leaves this fixed value.
  EXPECT_DOUBLE_EQ(z.value_float, -2048000.0);
  EXPECT_EQ(z.value_int, -204800000);
  EXPECT_EQ(trace(),
            "Sensor 2 math operation 0: (sensor 2) = (sensor 1)\n"
            "Sensor 2 math operation 1: (sensor 2) = (sensor 2) +      2.00\n"
            "Sensor 2 math operation 2: (sensor 2) = (sensor 2) /      4.00\n"
            "Sensor 3 math operation 0: (sensor 3) =      7.00\n"
            "Sensor 3 math operation 1: (sensor 3) = (sensor 3) /      0.00 ERROR: Division by Zero !\n");

  // The same trace is not written again; a changed one is.
  std::remove(root.path(kMathTraceFile).c_str());
  // With the file removed, an unchanged trace is not rewritten, so the file stays absent.
  copy_values(*st);
  EXPECT_FALSE(root.exists(kMathTraceFile));
  z.math_constant[1] = 2.0;
  copy_values(*st);
  EXPECT_NE(trace().find("Sensor 3 math operation 1: (sensor 3) = (sensor 3) /      2.00\n"), std::string::npos);
  // With the divisor now 2, sensor 3 gets 7 / 2 = 3.5 and the trace is written again.
  EXPECT_DOUBLE_EQ(z.value_float, 3.5);
}

// A new extreme is taken only after the value stays beyond it for eleven passes in a row; the
// tenth pass still keeps 20, the eleventh stores 25 and writes it as "25.00".
TEST_F(LogicalTest, ExtremesMoveAfterElevenPassesAndAreStored) {
  set("/control/sensors_logical/max_sensors", 1);
  key(0, "function", 1);
  key_float(0, "maximum", 20.0);
  key_float(0, "minimum", 10.0);
  load_logical_sensors(*st);
  channel(0, 0, 25.0);
  for (int pass = 1; pass <= 10; ++pass) copy_values(*st);
  EXPECT_DOUBLE_EQ(st->logical[0].maximum, 20.0);
  EXPECT_EQ(get_text(tag(0, "maximum").c_str()), "20.00");
  copy_values(*st);
  EXPECT_DOUBLE_EQ(st->logical[0].maximum, 25.0);
  EXPECT_EQ(get_text(tag(0, "maximum").c_str()), "25.00");

  // An interruption starts the count again.
  channel(0, 0, 5.0);
  // Six passes at 5, then one at 12, which lies within 10 and 20, reset the count, so ten more
  // passes at 5 are not enough and the eleventh sets the minimum.
  for (int pass = 1; pass <= 6; ++pass) copy_values(*st);
  channel(0, 0, 12.0);
  copy_values(*st);
  channel(0, 0, 5.0);
  for (int pass = 1; pass <= 10; ++pass) copy_values(*st);
  EXPECT_DOUBLE_EQ(st->logical[0].minimum, 10.0);
  copy_values(*st);
  EXPECT_DOUBLE_EQ(st->logical[0].minimum, 5.0);
  EXPECT_EQ(get_text(tag(0, "minimum").c_str()), "5.00");

  // A failed reading is no new minimum.
  channel(0, 0, korvex::NO_READING);
  // Twenty passes of NO_READING never replace the stored minimum.
  for (int pass = 1; pass <= 20; ++pass) copy_values(*st);
  EXPECT_DOUBLE_EQ(st->logical[0].minimum, 5.0);
  EXPECT_EQ(get_text(tag(0, "minimum").c_str()), "5.00");
}

// Sensors 0 at 25 and 1 at 5 lie outside their limits 10 to 20 and sensor 2 at 15 inside, so two
// alarms are counted.
TEST_F(LogicalTest, AlarmCountAndHistoryAverages) {
  for (int i = 0; i < 3; ++i) {
    st->logical[i].function = 1;
    st->logical[i].limit_min = 10.0;
    st->logical[i].limit_max = 20.0;
  }
  st->logical[5].limit_max = -1e9;  // not configured: no alarm
  st->logical[0].value_float = 25.0;
  st->logical[1].value_float = 5.0;
  st->logical[2].value_float = 15.0;
  // Sums are cleared first, so the average covers the two copy passes alone: (15 + 17) / 2 = 16.
  zero_history_sums(*st);
  copy_values(*st);
  EXPECT_EQ(st->logic.alarm_count, 2);
  st->logical[2].value_float = 17.0;
  copy_values(*st);
  interval_average(*st);
  EXPECT_FLOAT_EQ(st->history[2][0], 16.0f);
  // Averaging resets the sample count to 0.
  EXPECT_EQ(st->history_samples, 0);
  // No samples in the interval: the current value.
  st->logical[2].value_float = 18.5;
  interval_average(*st);
  EXPECT_FLOAT_EQ(st->history[2][0], 18.5f);
}

// Writes one sensor back: names keep their quotes, integers stay numbers and floats become
// two-decimal texts.
TEST_F(LogicalTest, WritingOneSensorBack) {
  LogicalSensor& l = st->logical[9];
  l.function = 3;
  std::snprintf(l.name, sizeof l.name, "%s", "Volt \"A\"");
  l.value_int = 1250;
  l.value_float = 12.5;
  std::snprintf(l.value_text, sizeof l.value_text, "%s", "12.50");
  l.maximum = 14.0;
  EXPECT_TRUE(write_logical_sensor(*st, 9));
  EXPECT_EQ(get_text(tag(9, "name").c_str()), "Volt \"A\"");
  EXPECT_EQ(get(tag(9, "function").c_str()), 3);
  EXPECT_EQ(get(tag(9, "value_int").c_str()), 1250);
  EXPECT_EQ(get_text(tag(9, "value_float").c_str()), "12.50");
  EXPECT_EQ(get_text(tag(9, "limit_min").c_str()), "10.00");
  EXPECT_EQ(get_text(tag(9, "maximum").c_str()), "14.00");
  EXPECT_EQ(log_lines().back(), "[3]Configuration data for logical Sensor 9 written.");
  // Indexes outside 0 to 127 return false.
  EXPECT_FALSE(write_logical_sensor(*st, 128));
  EXPECT_FALSE(write_logical_sensor(*st, -1));
}

}  // namespace
}  // namespace tessad::test
