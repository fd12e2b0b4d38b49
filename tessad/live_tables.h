#pragma once
// The live database "/tmp/var.s3db" for the web interface: one row per
// logical sensor, per actor, per timing probe, and a clock row. Rebuilt at
// start and after each logical reload; per cycle only changed values are
// written.
#include "tessad/state.h"

namespace tessad {

// Opens (creating when missing) the live database; null when it cannot.
LiveDb open_live_db();

void rebuild_live_tables(State& st);
void update_sensor_values(State& st);
void update_actor_values(State& st);
void write_timing_rows(State& st);

}  // namespace tessad
