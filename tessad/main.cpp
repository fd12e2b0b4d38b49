// tessad: the sensor daemon. Start-up, then one measuring pass after the
// other until it is killed.
#include <memory>

#include "board_select/board_select.h"
#include "tessad/cycle.h"
#include "tessad/state.h"

int main() {
  // The tables are large; they live on the heap, once, for the whole run.
  auto st = std::make_unique<tessad::State>();
  // Simulated modules need no power-up time.
  st->short_power_up = board_select::simulated();
  if (!tessad::start_up(*st)) return 0;
  for (;;) tessad::run_pass(*st);
}
