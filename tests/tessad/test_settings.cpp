// Global settings and the unit suffixes.
#include <gtest/gtest.h>

#include "common/log.h"
#include "tessad/settings.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// With no keys but the flag, every setting reads 0, and the log threshold follows log_level down
// to 0.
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
  // The load clears flag_globalsettings once it has read the settings.
  EXPECT_EQ(get("/control/tessad/flag_globalsettings"), 0);
  // Level 0: the load's own level-3 lines are not written.
  EXPECT_EQ(log(), "");
}

// Values wider than their fields are cut, not rejected: historyinterval keeps the low 16 bits
// (65566 gives 30), lcd_enabled the low byte (257 gives 1), and devicename 39 characters plus its
// terminator.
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
  EXPECT_EQ(s.historyinterval, 30);
  EXPECT_EQ(s.lcd_enabled, 1);
  EXPECT_EQ(std::string(s.devicename), "a name longer than the forty bytes the ");
  // The threshold is already 3 when the load writes its summary, so its own level-3 lines appear.
  EXPECT_EQ(korvex::log::threshold(), 3);
  auto lines = log_lines();
  EXPECT_TRUE(has_line(lines,
                       "[3]Global Configuration data read. Loglevel:3, Delay:250, PS_enabled:1, PS_offtime:7, "
                       "PS_boottime:2, air_pressure:1013.50mBar, History:30"));
  // No remote pages were loaded, so the remote counts print as 0.
  EXPECT_TRUE(has_line(lines, "[3]SVG_X:640, SVG_Y:200, Remote:0, rCount:0, rXML:0"));
}

TEST_F(TessadTest, UnitSuffixesByFunctionCode) {
  load_global_settings(*st);
  struct Case {
    int code;
    const char* suffix;
  } cases[] = {{0, ""},        {1, " deg.C"}, {2, " % RH"}, {3, " V DC"}, {7, " W"},  {10, " lux"},
               {12, ""},       {14, " V DC"}, {16, " mBar"}, {17, ""},     {-1, ""}, {30000, ""}};
  // Codes without a unit, negative codes and codes past the table all give the empty suffix.
  for (const Case& c : cases) EXPECT_STREQ(unit_suffix(st->settings, c.code), c.suffix) << c.code;
}

}  // namespace
}  // namespace tessad::test
