/*
 * Reads the daemon-wide settings from the configuration store into the state's Settings. It clears
 * the global settings flag, applies the new log threshold at once, reloads the remote page table
 * and logs a summary of both. It also fills the unit suffix table, which unit_suffix then serves
 * by function code with a bounds check.
 */
#include "tessad/settings.h"

#include <cstdio>

#include "common/log.h"
#include "tessad/remote.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

// Suffixes by function code; the empty ones have no unit of their own.
constexpr const char* kUnits[kUnitCount] = {
    "",      " deg.C", " % RH", " V DC", " V AC", " A DC", " A AC", " W", "",
    "",      " lux",   "",      "",      "",      " V DC", "",      " mBar",
};

// The stored value is narrowed by a plain cast, so it wraps instead of saturating: a stored 70000
// comes back as 4464 (70000 − 65536).
std::int16_t read16(sqlite3* db, const char* tag) { return static_cast<std::int16_t>(lese_config_int(db, tag)); }
std::int32_t read32(sqlite3* db, const char* tag) { return static_cast<std::int32_t>(lese_config_int(db, tag)); }

}  // namespace

void load_global_settings(State& st) {
  sqlite3* db = st.config.get();
  Settings& s = st.settings;
  // The flag is written to 0 before any setting is read.
  schreibe_config_int(db, "/control/tessad/flag_globalsettings", 0);

  long level = lese_config_int(db, "/control/tessad/log_level");
  // The one level is kept twice: as a byte for the log writer's threshold and as a 16-bit copy for
  // the summary. A stored 300 gives a threshold of 44 but logs as 300.
  s.log_level = static_cast<std::uint8_t>(level);
  s.log_level16 = static_cast<std::int16_t>(level);
  // The threshold takes effect here, so both summaries below are already filtered by the new
  // level.
  korvex::log::set_threshold(s.log_level);

  s.delay_between_measurements = read32(db, "/control/tessad/delay_between_measurements");
  s.sekundenlock = read32(db, "/control/tessad/sekundenlock");
  s.powersave_enabled = read32(db, "/control/tessad/powersave/enabled");
  s.powersave_offtime = read32(db, "/control/tessad/powersave/offtime");
  s.powersave_boottime = read32(db, "/control/tessad/powersave/boottime");
  s.historyinterval = read16(db, "/control/tessad/historyinterval");
  read_text(db, "/control/devicename", s.devicename, sizeof s.devicename);
  read_text(db, "/control/devicetype", s.devicetype, sizeof s.devicetype);
  s.local_air_pressure = lese_config_float(db, "/control/sensor_units/local_air_pressure");
  s.svg_width = read16(db, "/control/tessad/svg_width");
  s.svg_height = read16(db, "/control/tessad/svg_height");
  s.svg_include_values = read16(db, "/control/tessad/svg_include_values");

  // Reloading the pages resets every remote value to the nothing-yet marker with stamp 0.
  RemoteCounts remote = load_remote_pages(st);

  schreibe_logf(3,
                "Global Configuration data read. Loglevel:%d, Delay:%ld, PS_enabled:%ld, PS_offtime:%ld, "
                "PS_boottime:%ld, air_pressure:%4.2fmBar, History:%d",
                s.log_level16, static_cast<long>(s.delay_between_measurements),
                static_cast<long>(s.powersave_enabled), static_cast<long>(s.powersave_offtime),
                static_cast<long>(s.powersave_boottime), s.local_air_pressure, s.historyinterval);
  schreibe_logf(3, "SVG_X:%d, SVG_Y:%d, Remote:%d, rCount:%d, rXML:%d", s.svg_width, s.svg_height, remote.pages,
                remote.enabled_pages, remote.xml_sensors);

  s.display_update_interval = read16(db, "/control/sensors_display/page0/update_interval_graphical");
  s.display_sensorsx = read16(db, "/control/sensors_display/page0/sensorsx");
  s.display_sensorsy = read16(db, "/control/sensors_display/page0/sensorsy");
  s.display_width = read16(db, "/control/sensors_display/page0/width_pixels");
  s.display_height = read16(db, "/control/sensors_display/page0/height_pixels");
  s.lcd_enabled = static_cast<std::uint8_t>(lese_config_int(db, "/control/tessad/lcd_enabled"));
  s.lcd_delay = read16(db, "/control/tessad/lcd_delay");

  for (int i = 0; i < kUnitCount; ++i) set_text(s.unit[i], kUnits[i]);
}

const char* unit_suffix(const Settings& s, int function_code) {
  // A code outside the table, such as 17 or −1, gets "" instead of reading past the array.
  if (function_code < 0 || function_code >= kUnitCount) return "";
  return s.unit[function_code];
}

}  // namespace tessad
