// Status and boot mails. Not built yet: the load only keeps its reload counter.
#include "common/config_store.h"
#include "tessad/steps.h"

namespace tessad {

void load_statusmails(State& st) {
  st.snapshots.statusmail = lese_config_int(st.config.get(), "/statusmail/reload");
}

void send_boot_mail(State&) {}

void check_statusmail(State&) {}

}  // namespace tessad
