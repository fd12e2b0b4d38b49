#pragma once
// Chooses the GPIO backend of a program from its environment, once:
// KORVEX_BOARD=<board file> puts the simulated board behind the seam,
// otherwise the /dev/mem backend is installed. A build without the
// simulator (KORVEX_SIM=OFF) knows only /dev/mem.
namespace board_select {

// Installs the chosen backend unless one is installed already (a test's
// board, or an earlier call). A board file that cannot be read prints
// "Cannot open board file <path>." and ends the process with status 1; so
// does a KORVEX_BOARD in a build without the simulator, and /dev/mem that
// cannot be mapped ("Cannot open /dev/mem.").
void map_gpio();

// Whether the environment asks for a simulated board (KORVEX_BOARD set and
// not empty) and this build has one.
bool simulated();

}  // namespace board_select
