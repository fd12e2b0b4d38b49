// Actors: configuration, requests, the shared actor records and the output
// channels that follow them. For now only the reload bookkeeping and the
// boot defaults; requests and channel driving are not built yet.
#include <cstdio>

#include "common/config_store.h"
#include "tessad/steps.h"

namespace tessad {

long load_actors(State& st) {
  // Storing the counter keeps the reload check from firing again.
  st.snapshots.actors = lese_config_int(st.config.get(), "/control/actors/reload_counter");
  for (int i = 0; i < korvex::MAX_LOGICAL_ACTORS; ++i) {
    st.actors[i] = Actor{};
    std::snprintf(st.actors[i].name, sizeof st.actors[i].name, "Actor %d", i);
  }
  return 0;
}

void apply_boot_defaults(State& st) {
  if (!st.shm.actor_w_data) return;
  korvex::shm::SensorValueRecord* w = st.shm.actor_w_data.records();
  for (int i = 0; i < korvex::MAX_LOGICAL_ACTORS; ++i) w[i].value_int = st.actors[i].bootdefault;
}

// Not built yet: reported actor states into logical sensors.
void actor_copy_from_shm(State&) {}
// Not built yet: pending requests into SHM_Actor_w_data.
void matrix_actor_copy(State&) {}
// Not built yet: output channels from the actors they follow.
void actor_copyvalues(State&) {}

}  // namespace tessad
