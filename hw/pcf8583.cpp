/*
 * Reads the six-digit event count of the QM223 and QM210 counter modules, two PCF8583 chips that
 * differ only in A0. One write sets the control register to event-counter mode; a repeated start
 * then reads registers 1 to 3, and pcf8583_count decodes their BCD. The s_ wrappers pass each
 * single try to read_hundredths, which returns the count divided by 100.
 */
#include "hw/pcf8583.h"

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {
namespace {

std::int32_t read_counter(std::uint8_t bus, int a0, const char* name) {
  // For a0 = 1 this is (0x51 << 1) = 0xA2, and the read byte is 0xA3.
  const auto write_byte = static_cast<std::uint8_t>((PCF8583_BASE + a0) << 1);
  const auto read_byte = static_cast<std::uint8_t>(write_byte + 1);
  // Address byte, the pointer to the control register, then the value written into it.
  const std::uint8_t sent[3] = {write_byte, PCF8583_CONTROL, PCF8583_EVENT_COUNTER};
  i2c_start(bus);
  for (int i = 0; i < 3; ++i) {
    if (i2c_send(bus, sent[i], SEND_CHECK) != 0) {
      schreibe_logf(3, "%s ERROR:no ack%d from PCF8583:%d", name, i + 1, a0);
      return korvex::READ_FAILED;
    }
  }
  // The register pointer now stands at 1, the lowest digit pair.
  scl_high(bus);
  i2c_delay(3);
  i2c_start(bus);
  if (i2c_send(bus, read_byte, SEND_CHECK) != 0) {
    schreibe_logf(3, "%s ERROR:no ack4 from PCF8583:%d", name, a0);
    return korvex::READ_FAILED;
  }
  const std::uint8_t r1 = i2c_read(bus, 1);
  const std::uint8_t r2 = i2c_read(bus, 1);
  const std::uint8_t r3 = i2c_read(bus, 0);
  i2c_stop(bus);
  if (r1 == 0xFF && r2 == 0xFF && r3 == 0xFF) {
    schreibe_logf(3, "%s ERROR:no data from PCF8583:%d", name, a0);
    return korvex::READ_FAILED;
  }
  // Example: r1 0x56, r2 0x34 and r3 0x12 decode to 56 + 3400 + 120000 = 123456.
  return pcf8583_count(r1, r2, r3);
}

}  // namespace

std::int32_t qm223_readc(std::uint8_t bus) { return read_counter(bus, 0, "qm223_readc"); }
std::int32_t qm210_readc(std::uint8_t bus) { return read_counter(bus, 1, "qm210_readc"); }

double s_qm223_readc(const Target& t) {
  return read_hundredths("s_qm223_readc", t, kDriverTries, [&] { return qm223_readc(t.bus); });
}

double s_qm210_readc(const Target& t) {
  return read_hundredths("s_qm210_readc", t, kDriverTries, [&] { return qm210_readc(t.bus); });
}

}  // namespace hw
