#include "hw/lm75.h"

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {

std::int32_t lm75_hundredths(std::uint8_t msb, std::uint8_t lsb) {
  std::int32_t t9 = (msb << 1) | (lsb >> 7);
  if (t9 & 0x100) t9 -= 0x200;
  return t9 * 50;
}

std::int32_t lm75_readt(std::uint8_t bus, std::uint8_t address) {
  i2c_start(bus);
  if (i2c_send(bus, static_cast<std::uint8_t>(((kLm75Base + address) << 1) | 1), SEND_CHECK) != 0) {
    schreibe_log(3, "lm75_readt ERROR:no ack1 from LM75");
    return korvex::READ_FAILED;
  }
  std::uint8_t msb = i2c_read(bus, 1);
  std::uint8_t lsb = i2c_read(bus, 0);
  i2c_stop(bus);
  if (msb == 0xFF && lsb == 0xFF) {
    schreibe_log(3, "lm75_readt ERROR:no data from LM75");
    return korvex::READ_FAILED;
  }
  return lm75_hundredths(msb, lsb);
}

double s_lm75_readt(std::uint8_t bus, std::uint8_t grp, std::uint8_t port, std::int32_t speed,
                    std::uint8_t address) {
  return read_hundredths("s_lm75_readt", bus, grp, port, speed, kDriverTries,
                         [&] { return lm75_readt(bus, address); });
}

}  // namespace hw
