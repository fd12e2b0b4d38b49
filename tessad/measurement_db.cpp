// The measurement database. Not built yet: the load keeps its reload counter
// and leaves the settings off, so no record is written.
#include "common/config_store.h"
#include "tessad/steps.h"

namespace tessad {

void load_database_settings(State& st) {
  st.snapshots.database = lese_config_int(st.config.get(), "/control/database/reload");
}

void write_measurement_record(State&) {}

}  // namespace tessad
