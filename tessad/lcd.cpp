// LCD status output: one logical sensor per lcd_delay + 1 passes, its name on
// the first line and its value with unit on the second, through panpost.
#include "tessad/lcd.h"

#include <string>

#include "common/config_store.h"
#include "common/paths.h"
#include "common/shell.h"
#include "tessad/state.h"

namespace tessad {
namespace {

void panpost(int line, const std::string& text) {
  using korvex::shell::quote;
  korvex::shell::run(quote(korvex::rooted(kPanpost)) + " " + std::to_string(line) + " " + quote(text));
}

// The next sensor after s, among the configured ones, that has a value;
// sensor 0 when there is none.
std::int16_t next_sensor(State& st, int s) {
  // The count as configured; the display moves on seldom enough to read it here.
  long n = lese_config_int(st.config.get(), "/control/sensors_logical/max_sensors");
  if (n > korvex::MAX_LOGICAL_SENSORS || n < 0) n = korvex::MAX_LOGICAL_SENSORS;
  for (long j = s + 1; j < n; ++j) {
    if (st.logical[static_cast<std::size_t>(j)].value_int > korvex::READ_FAILED) return static_cast<std::int16_t>(j);
  }
  return 0;
}

}  // namespace

const char* lcd_unit(int function) {
  switch (function) {
    case 1: return " C";
    case 2: return " % RH";
    case 3: return " V DC";
    case 4: return " V AC";
    case 5: return " A DC";
    case 6: return " A AC";
    case 7: return " W";
    case 10: return " lux";
    case 14: return " V DC";
    case 16: return " mBar";
    default: return "";
  }
}

void lcd_status_output(State& st) {
  if (st.settings.lcd_enabled == 0) return;
  LcdState& lcd = st.reporting.lcd;
  if (lcd.countdown > 0) {
    --lcd.countdown;
    return;
  }
  lcd.countdown = st.settings.lcd_delay;
  int s = lcd.current;
  if (s < 0 || s >= korvex::MAX_LOGICAL_SENSORS) s = 0;
  const LogicalSensor& sensor = st.logical[static_cast<std::size_t>(s)];
  panpost(0, sensor.name);
  panpost(1, std::string(sensor.value_text) + lcd_unit(sensor.function));
  lcd.current = next_sensor(st, s);
}

}  // namespace tessad
