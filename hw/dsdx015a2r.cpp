#include "hw/dsdx015a2r.h"

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {

std::int32_t dsdx015a2r_hundredths(std::uint16_t raw) {
  auto scaled = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) * 103422u - 42403020u);
  return scaled / 3276;
}

std::int32_t dsdx015a2r_read(std::uint8_t bus) {
  i2c_start(bus);
  if (i2c_send(bus, kDsdx015a2rRead, SEND_CHECK) != 0) {
    schreibe_log(3, "dsdx015a2r_read ERROR:no ACK from DSDX015A2R");
    return korvex::READ_FAILED;
  }
  std::uint8_t msb = i2c_read(bus, 1);
  std::uint8_t lsb = i2c_read(bus, 0);
  i2c_stop(bus);
  if (msb == 0xFF && lsb == 0xFF) {
    schreibe_log(3, "dsdx015a2r_read ERROR:no data from DSDX015A2R");
    return korvex::READ_FAILED;
  }
  return dsdx015a2r_hundredths(static_cast<std::uint16_t>(msb * 256 + lsb));
}

double s_dsdx015a2r_read(std::uint8_t bus, std::uint8_t grp, std::uint8_t port, std::int32_t speed) {
  return read_hundredths("s_dsdx015a2r_read", bus, grp, port, speed, 1, [&] { return dsdx015a2r_read(bus); });
}

}  // namespace hw
