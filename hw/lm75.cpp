/*
 * Reads an LM75's temperature in one two-byte read and turns it into hundredths of a degree;
 * s_lm75_readt hands that single try to read_hundredths for the retries.
 */
#include "hw/lm75.h"

#include "common/values.h"
#include "hw/retry.h"
#include "hw/word_read.h"

namespace hw {

// Example: msb 0xE7 and lsb 0x80 give t9 = 0x1CF = 463, sign-extended to -49, so the result is
// -2450 (-24.50 degrees).
std::int32_t lm75_hundredths(std::uint8_t msb, std::uint8_t lsb) {
  std::int32_t t9 = (msb << 1) | (lsb >> 7);
  if (t9 & 0x100) t9 -= 0x200;
  return t9 * 50;
}

std::int32_t lm75_readt(std::uint8_t bus, std::uint8_t address) {
  const std::int32_t word = read_word(bus, static_cast<std::uint8_t>(((kLm75Base + address) << 1) | 1),
                                      "lm75_readt ERROR:no ack1 from LM75", "lm75_readt ERROR:no data from LM75");
  if (word == korvex::READ_FAILED) return word;
  return lm75_hundredths(static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word));
}

double s_lm75_readt(const Target& t) {
  return read_hundredths("s_lm75_readt", t, kDriverTries, [&] { return lm75_readt(t.bus, t.address); });
}

}  // namespace hw
