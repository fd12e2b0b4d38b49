// Weekly timers. Not built yet: the load only keeps its reload counter.
#include "common/config_store.h"
#include "tessad/steps.h"

namespace tessad {

void init_timer_tables(State&) {}

void load_timers(State& st) { st.snapshots.timers = lese_config_int(st.config.get(), "/timers/reload_timer"); }

void run_timers(State&) {}

}  // namespace tessad
