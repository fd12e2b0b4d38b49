/*
 * Common steps of the driver wrappers: target selection, the pause between tries, a sleep that
 * signals cannot shorten, and the trace line.
 */
#include "hw/retry.h"

#include <cerrno>
#include <ctime>

#include "common/log.h"

namespace hw {

void driver_select(const Target& t) {
  bus_speed = t.speed;
  i2c_select_group(t.bus, t.grp);
  i2c_select_port(t.bus, t.port);
}

void retry_pause(std::uint8_t bus) {
  i2c_stop(bus);
  sleep_us(kRetryPauseUs);
}

void sleep_us(long usec) {
  // nanosleep writes the remaining time back into left, so after a signal the loop sleeps only the
  // rest; 30000 us becomes 0 s and 30000000 ns.
  timespec left{usec / 1000000, (usec % 1000000) * 1000};
  // A signal must not cut a conversion wait short.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void trace_reading(const char* name, const Target& t, double rw, int tries) {
  schreibe_logf(4, "%s(grp=%d, port=%d, speed=%ld) (RW=%5.2f, tries=%d)", name, t.grp, t.port,
                static_cast<long>(t.speed), rw, tries);
}

}  // namespace hw
