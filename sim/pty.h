#pragma once
// A pseudo-terminal pair for a serial peer: the peer reads and writes the
// master side, the program under test opens the slave device through the link
// at its serial port's path. The slave stays open here as well, so the master
// never sees a hang-up when a program closes the port and another opens it.
#include <string>

#include "common/fd.h"

namespace sim {

class Pty {
 public:
  // Opens the pair, the slave raw (no echo, no line editing, 8 bits) and the
  // master non-blocking. ok() is false when the system has no pseudo-terminal.
  Pty();

  bool ok() const { return master_.valid() && slave_.valid(); }
  int master() const { return master_.get(); }
  // The slave's device, "/dev/pts/N".
  const std::string& device() const { return device_; }

 private:
  korvex::UniqueFd master_;
  korvex::UniqueFd slave_;
  std::string device_;
};

}  // namespace sim
