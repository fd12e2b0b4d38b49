/*
 * Sets up the pseudo-terminal pair step by step, returning at the first failure. The locals then
 * close whatever was opened, and the members stay empty, so ok() is false.
 */
#include "sim/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

namespace sim {

Pty::Pty() {
  korvex::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return;
  const char* name = ::ptsname(master.get());
  if (name == nullptr) return;
  korvex::UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) return;
  termios t{};
  if (::tcgetattr(slave.get(), &t) != 0) return;
  ::cfmakeraw(&t);
  if (::tcsetattr(slave.get(), TCSANOW, &t) != 0) return;
  int flags = ::fcntl(master.get(), F_GETFL);
  if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) != 0) return;
  // The members are set only after every step has succeeded, so a half-prepared pair is never
  // kept.
  device_ = name;
  master_ = std::move(master);
  slave_ = std::move(slave);
}

}  // namespace sim
