#pragma once
// The daemon-wide settings: log level, pacing, power-save, history interval,
// device identity, air pressure, SVG and display geometry, LCD switch.
#include "tessad/state.h"

namespace tessad {

// Reads every global setting (acknowledging "/control/tessad/flag_globalsettings"),
// applies the log level at once and fills the unit suffix table.
void load_global_settings(State& st);

// The unit suffix of a function code; "" for a code outside 0..16.
const char* unit_suffix(const Settings& s, int function_code);

}  // namespace tessad
