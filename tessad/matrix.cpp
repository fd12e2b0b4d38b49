// The switch matrix. Not built yet: the load only keeps its reload counter,
// so a changed counter is handled once.
#include "common/config_store.h"
#include "tessad/steps.h"

namespace tessad {

void load_matrix(State& st) {
  st.snapshots.matrix = lese_config_int(st.config.get(), "/control/matrix/reload_counter");
}

void run_matrix(State&) {}

}  // namespace tessad
