/*
 * Reads an LM92's temperature in two transactions: the first points the chip at register 0x00, the
 * second reads its two bytes. lm92_hundredths then scales the 13-bit value to hundredths, and
 * s_lm92_readt wraps the single try in read_hundredths.
 */
#include "hw/lm92.h"

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {
namespace {

// The LM92 wants some idle time around the pointer write.
constexpr int kPointerSettle = 25;

// Every missing acknowledge goes through here, so the bus is stopped before READ_FAILED is
// returned.
std::int32_t fail(std::uint8_t bus, const char* text) {
  schreibe_log(3, text);
  i2c_stop(bus);
  return korvex::READ_FAILED;
}

}  // namespace

// Example: msb 0x0C and lsb 0x80 give raw 384 + 16 = 400, so 2400 + 100 = 2500 (25.00 degrees);
// the three low status bits are dropped by the shift.
std::int32_t lm92_hundredths(std::uint8_t msb, std::uint8_t lsb) {
  std::int32_t raw = (msb & 0x7F) * 32 + (lsb >> 3);
  if (msb & 0x80) raw -= 4096;
  return 6 * raw + raw / 4;
}

std::int32_t lm92_readt(std::uint8_t bus, std::uint8_t address) {
  const auto address8 = static_cast<std::uint8_t>((kLm92Base + address) << 1);
  i2c_start(bus);
  if (i2c_send(bus, address8, SEND_CHECK) != 0) return fail(bus, "lm92_readt ERROR:no ack1 from LM92");
  i2c_delay(kPointerSettle);
  if (i2c_send(bus, 0x00, SEND_CHECK) != 0) return fail(bus, "lm92_readt ERROR:no ack2 from LM92");
  i2c_stop(bus);
  i2c_delay(kPointerSettle);

  i2c_start(bus);
  if (i2c_send(bus, address8 | 1, SEND_CHECK) != 0) return fail(bus, "lm92_readt ERROR:no ack3 from LM92");
  // The first byte is acknowledged so the chip sends the second; the second is not, which ends the
  // read before the stop.
  std::uint8_t msb = i2c_read(bus, 1);
  std::uint8_t lsb = i2c_read(bus, 0);
  i2c_stop(bus);
  if (msb == 0xFF && lsb == 0xFF) {
    schreibe_log(3, "lm92_readt_np ERROR:no data from LM92");
    return korvex::READ_FAILED;
  }
  return lm92_hundredths(msb, lsb);
}

double s_lm92_readt(const Target& t) {
  return read_hundredths("s_lm92_readt", t, kDriverTries, [&] { return lm92_readt(t.bus, t.address); });
}

}  // namespace hw
