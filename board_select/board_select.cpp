/*
 * Chooses the GPIO backend from KORVEX_BOARD: map_gpio keeps any backend already installed, maps
 * /dev/mem when the variable is unset, and otherwise installs a simulated board read from that
 * file.
 */
#include "board_select/board_select.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "hw/gpio.h"
#ifdef KORVEX_WITH_SIM
#include "sim/board.h"
#endif

namespace board_select {
namespace {

const char* board_file() {
  const char* path = std::getenv("KORVEX_BOARD");
  // An empty KORVEX_BOARD counts as unset, so a bare KORVEX_BOARD= runs on /dev/mem.
  return path != nullptr && path[0] != '\0' ? path : nullptr;
}

}  // namespace

bool simulated() {
#ifdef KORVEX_WITH_SIM
  return board_file() != nullptr;
#else
  return false;
#endif
}

void map_gpio() {
  if (hw::gpio_backend() != nullptr) return;
  const char* path = board_file();
  if (path == nullptr) {
    hw::gpio_map_all();
    return;
  }
#ifdef KORVEX_WITH_SIM
  auto board = std::make_unique<sim::Board>(path);
  if (!board->ok()) {
    std::fprintf(stderr, "Cannot open board file %s.\n", path);
    std::exit(1);
  }
  sim::install_board(std::move(board));
#else
  std::fprintf(stderr, "KORVEX_BOARD is set, but this build has no simulated board.\n");
  std::exit(1);
#endif
}

}  // namespace board_select
