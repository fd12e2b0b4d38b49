#pragma once
// Physical sensors: the chips and modules on the buses, their input and
// output channels, the load from the configuration database, writing one
// sensor back, and the factory configuration of the internal modules.
#include <sqlite3.h>

#include "tessad/state.h"

namespace tessad {

// Presets every channel of every sensor (no mapping, no correction, raw
// values unset).
void init_channel_tables(State& st);

// Loads "/control/sensors_i2c/..." (acknowledging flag_sensorsettings);
// returns the number of enabled sensors.
long load_physical_sensors(State& st);

// Writes sensor c and its 8 channels back; raises max_sensors to c + 1 when
// it does not cover c.
void write_physical_sensor(State& st, int c);

// Writes the fixed configuration of the modules built into the controller
// for model codes 229 and 226; other codes write nothing. Returns whether it
// wrote.
bool write_factory_configuration(sqlite3* db, int numeric_model);

}  // namespace tessad
