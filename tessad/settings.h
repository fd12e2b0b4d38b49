#pragma once
// The daemon-wide settings: log level, pacing, power-save, history interval,
// device identity, air pressure, SVG and display geometry, LCD switch.
#include <cstdint>

namespace tessad {

struct State;

inline constexpr int kUnitCount = 17;  // function codes 0..16

struct Settings {
  std::uint8_t log_level = 0;  // threshold byte of the log writer
  std::int16_t log_level16 = 0;
  std::int32_t delay_between_measurements = 0;  // ms
  std::int32_t sekundenlock = 0;
  std::int32_t powersave_enabled = 0;
  std::int32_t powersave_offtime = 0;   // s
  std::int32_t powersave_boottime = 0;  // s
  std::int16_t historyinterval = 0;     // s
  char devicename[40] = "";
  char devicetype[80] = "";
  double local_air_pressure = 0.0;  // mBar
  std::int16_t svg_width = 0;
  std::int16_t svg_height = 0;
  std::int16_t svg_include_values = 0;
  std::int16_t display_update_interval = 0;
  std::int16_t display_sensorsx = 0;
  std::int16_t display_sensorsy = 0;
  std::int16_t display_width = 0;
  std::int16_t display_height = 0;
  std::uint8_t lcd_enabled = 0;
  std::int16_t lcd_delay = 0;
  char unit[kUnitCount][25] = {};
};

// Reads every global setting (acknowledging "/control/tessad/flag_globalsettings"),
// applies the log level at once and fills the unit suffix table.
void load_global_settings(State& st);

// The unit suffix of a function code; "" for a code outside 0..16.
const char* unit_suffix(const Settings& s, int function_code);

}  // namespace tessad
