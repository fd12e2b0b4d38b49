// simad: the serial and network peers of the simulated board.
//
//   simad [BOARD FILE]        (default: $KORVEX_BOARD)
//
// Serves every serial peer the board file describes on a pseudo-terminal
// linked at its device path under KORVEX_ROOT, follows changes of the file,
// and records what the peers were told in "<board file>.state". SIGTERM or
// SIGINT removes the links and ends it with status 0.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/peer_host.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("KORVEX_BOARD");
  std::string path = argc == 2 ? argv[1] : env != nullptr ? env : "";
  if (argc > 2 || path.empty()) {
    std::fprintf(stderr, "usage: simad [BOARD FILE]   (or KORVEX_BOARD=<board file> simad)\n");
    return 2;
  }

  // The stop signals are let through only while the loop waits, so a stop
  // never falls between the flag test and the wait.
  sigset_t stops, waiting;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, &waiting);
  sigdelset(&waiting, SIGTERM);
  sigdelset(&waiting, SIGINT);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  sim::PeerHost host(path);
  if (!host.start()) {
    std::fprintf(stderr, "Cannot open board file %s.\n", path.c_str());
    return 1;
  }
  while (g_stop == 0) host.turn(&waiting);
  host.stop();
  return 0;
}
