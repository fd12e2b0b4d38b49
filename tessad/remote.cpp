// Remote sensor pages. Not built yet: the load keeps its reload counter and
// reports no pages.
#include "common/config_store.h"
#include "tessad/steps.h"

namespace tessad {

RemoteCounts load_remote_pages(State& st) {
  st.snapshots.remote = lese_config_int(st.config.get(), "/control/sensors_remote/reload_counter");
  return {};
}

void remote_poll(State&) {}

}  // namespace tessad
