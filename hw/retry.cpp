#include "hw/retry.h"

#include <cerrno>
#include <ctime>

#include "common/log.h"

namespace hw {

void driver_select(std::uint8_t bus, std::uint8_t grp, std::uint8_t port, std::int32_t speed) {
  bus_speed = speed;
  i2c_select_group(bus, grp);
  i2c_select_port(bus, port);
}

void retry_pause(std::uint8_t bus) {
  i2c_stop(bus);
  sleep_us(kRetryPauseUs);
}

void sleep_us(long usec) {
  timespec left{usec / 1000000, (usec % 1000000) * 1000};
  // A signal must not cut a conversion wait short.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void trace_reading(const char* name, std::uint8_t grp, std::uint8_t port, std::int32_t speed, double rw,
                   int tries) {
  schreibe_logf(4, "%s(grp=%d, port=%d, speed=%ld) (RW=%5.2f, tries=%d)", name, grp, port,
                static_cast<long>(speed), rw, tries);
}

}  // namespace hw
