// Alerts. Not built yet: the load only keeps its reload counter.
#include "common/config_store.h"
#include "tessad/steps.h"

namespace tessad {

void load_alerts(State& st) { st.snapshots.alerts = lese_config_int(st.config.get(), "/alerts/reload_alert"); }

void run_alerts(State&) {}

}  // namespace tessad
