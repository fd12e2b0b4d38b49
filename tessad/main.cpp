// tessad: the sensor daemon. Start-up, then one measuring pass after the
// other until it is killed.
#include <cstdlib>
#include <memory>

#include "tessad/cycle.h"
#include "tessad/state.h"

int main() {
  // The tables are large; they live on the heap, once, for the whole run.
  auto st = std::make_unique<tessad::State>();
  const char* board = std::getenv("KORVEX_BOARD");
  st->short_power_up = board != nullptr && board[0] != '\0';
  if (!tessad::start_up(*st)) return 0;
  for (;;) tessad::run_pass(*st);
}
