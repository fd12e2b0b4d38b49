// The LCD rotation through a recording panpost in the root's /usr/sbin.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tessad/lcd.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"
#include "tests/tessad/standins.h"

namespace tessad::test {
namespace {

// Puts a recording panpost into the root, enables the display and names eight logical sensors.
class LcdTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    tools = std::make_unique<StandIns>(root);
    tools->add_at(kPanpost, "panpost");
    set("/control/sensors_logical/max_sensors", 8);
    st->settings.lcd_enabled = 1;
    for (int i = 0; i < 8; ++i) {
      std::snprintf(st->logical[i].name, sizeof st->logical[i].name, "Sensor %d", i);
    }
  }
  void TearDown() override {
    tools.reset();
    TessadTest::TearDown();
  }

  // Gives a sensor a value the way the daemon stores one: the float, the integer times 100, the
  // function and a two-decimal text.
  void value(int i, double v, int function = 1) {
    LogicalSensor& s = st->logical[i];
    s.value_float = v;
    s.value_int = static_cast<std::int32_t>(v * 100);
    s.function = static_cast<std::int16_t>(function);
    std::snprintf(s.value_text, sizeof s.value_text, "%4.2f", v);
  }

  // The first-line texts shown over the given number of passes.
  std::vector<std::string> shown(int passes) {
    for (int p = 0; p < passes; ++p) lcd_status_output(*st);
    std::vector<std::string> names;
    for (const Call& c : tools->calls("panpost")) {
      // A first-line call has two arguments: line "0" and the text. Value lines use "1".
      if (c.size() == 2 && c[0] == "0") names.push_back(c[1]);
    }
    return names;
  }

  std::unique_ptr<StandIns> tools;
};

// Only sensors 2 and 5 have values, yet sensor 0 is shown as well, so five passes cycle through 0,
// 2 and 5 and then start again.
TEST_F(LcdTest, RotatesOverSensorsWithValues) {
  value(2, 20.0);
  value(5, 30.0);
  // Sensor 0 has no value yet and is shown first all the same.
  EXPECT_EQ(shown(5), (std::vector<std::string>{"Sensor 0", "Sensor 2", "Sensor 5", "Sensor 0", "Sensor 2"}));
  auto calls = tools->calls("panpost");
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], (Call{"1", "-2048000.01"}));
}

TEST_F(LcdTest, SensorsBeyondTheConfiguredCountAreSkipped) {
  value(0, 1.0);
  value(7, 7.0);
  set("/control/sensors_logical/max_sensors", 5);
  // With max_sensors at 5, sensor 7 is out of range and sensor 0 is shown alone in every pass.
  EXPECT_EQ(shown(3), (std::vector<std::string>{"Sensor 0", "Sensor 0", "Sensor 0"}));
}

TEST_F(LcdTest, DelayKeepsEachSensorForDelayPlusOnePasses) {
  value(0, 1.0);
  value(1, 2.0);
  st->settings.lcd_delay = 2;
  // Delay 2 holds each sensor for three passes, so seven passes show 0, 1 and then 0 again. Only
  // three first-line calls occur, which means the text is sent only when the sensor changes.
  EXPECT_EQ(shown(7), (std::vector<std::string>{"Sensor 0", "Sensor 1", "Sensor 0"}));
}

TEST_F(LcdTest, ValueLineCarriesTheDisplayUnit) {
  value(0, 45.5, 2);
  value(1, 21.0, 1);
  value(2, 3.0, 12);
  // A name with quotes and a semicolon must arrive as one unchanged argument and must create no
  // file, so it is not interpreted by a shell.
  std::snprintf(st->logical[0].name, sizeof st->logical[0].name, "Bad \"oben\"; touch /tmp/pwned");
  shown(3);
  auto calls = tools->calls("panpost");
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], (Call{"0", "Bad \"oben\"; touch /tmp/pwned"}));
  // Function 2 adds % RH, function 1 adds C, and function 12 adds no unit.
  EXPECT_EQ(calls[1], (Call{"1", "45.50 % RH"}));
  EXPECT_EQ(calls[3], (Call{"1", "21.00 C"}));
  EXPECT_EQ(calls[5], (Call{"1", "3.00"}));
  EXPECT_FALSE(root.exists("/tmp/pwned"));
}

TEST_F(LcdTest, DisabledShowsNothing) {
  st->settings.lcd_enabled = 0;
  value(0, 1.0);
  EXPECT_TRUE(shown(3).empty());
}

}  // namespace
}  // namespace tessad::test
