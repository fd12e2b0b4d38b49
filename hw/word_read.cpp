/*
 * Reads a chip's two-byte answer and returns it as one word, or returns READ_FAILED after logging
 * the caller's message.
 */
#include "hw/word_read.h"

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"

namespace hw {

std::int32_t read_word(std::uint8_t bus, std::uint8_t address8_read, const char* no_ack, const char* no_data) {
  i2c_start(bus);
  if (i2c_send(bus, address8_read, SEND_CHECK) != 0) {
    schreibe_log(3, no_ack);
    return korvex::READ_FAILED;
  }
  std::uint8_t msb = i2c_read(bus, 1);
  std::uint8_t lsb = i2c_read(bus, 0);
  i2c_stop(bus);
  if (msb == 0xFF && lsb == 0xFF) {
    schreibe_log(3, no_data);
    return korvex::READ_FAILED;
  }
  // An MSB of 0x01 and an LSB of 0x90 give 0x0190, which is 400.
  return msb << 8 | lsb;
}

}  // namespace hw
