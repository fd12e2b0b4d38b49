/*
 * Drives the QM plug-in modules. QM222, QM214 and QM219 are read with plain read transactions;
 * QM208 and QM207 need a MAX1237 set-up write followed by a timed read. Each inner call is one try
 * that returns hundredths or READ_FAILED, and the s_ wrappers retry through read_hundredths or
 * read_channel and divide by 100. A QM219 read fills a per-module entry in g_qm219, which channels
 * 1 and 2 read back without bus traffic, so those channels always reflect the latest channel-0
 * read.
 */
#include "hw/qm_modules.h"

#include <cstdio>

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {
namespace {

using korvex::READ_FAILED;

// Each QM219's values of its last channel-0 read, by place.
DeviceTable<Qm219Values> g_qm219;

// Each QM208 read waits twice, so one try takes at least 60 ms.
constexpr long kQm208Settle = 30000;  // us, before the read byte and again before the data

// The two-byte answer of QM222 and QM214: address, high (ACK), low (NACK).
bool read_word(std::uint8_t bus, std::uint8_t read_byte, const char* name, const char* module, std::uint8_t& b1,
               std::uint8_t& b2) {
  i2c_start(bus);
  if (i2c_send(bus, read_byte, SEND_CHECK) != 0) {
    schreibe_logf(3, "%s ERROR:no ack1 from %s", name, module);
    return false;
  }
  b1 = i2c_read(bus, 1);
  b2 = i2c_read(bus, 0);
  i2c_stop(bus);
  if (b1 == 0xFF && b2 == 0xFF) {
    schreibe_logf(3, "%s ERROR:no data from %s", name, module);
    return false;
  }
  return true;
}

std::int32_t qm208_read(std::uint8_t bus, bool high) {
  const char* name = high ? "qm208_readvh" : "qm208_readvl";
  const std::uint8_t sent[3] = {QM208_WRITE_BYTE, MAX1237_SETUP, high ? MAX1237_CONFIG_AIN1 : MAX1237_CONFIG_AIN0};
  i2c_start(bus);
  for (int i = 0; i < 3; ++i) {
    if (i2c_send(bus, sent[i], SEND_CHECK) != 0) {
      schreibe_logf(3, "%s ERROR:no ack%d from QM208", name, i + 1);
      return READ_FAILED;
    }
  }
  scl_high(bus);
  sleep_us(kQm208Settle);
  i2c_start(bus);
  if (i2c_send(bus, QM208_READ_BYTE, SEND_CHECK) != 0) {
    schreibe_logf(3, "%s ERROR:no ack4 from QM208", name);
    return READ_FAILED;
  }
  sleep_us(kQm208Settle);
  const std::uint8_t d1 = i2c_read(bus, 1);
  const std::uint8_t d2 = i2c_read(bus, 1);
  i2c_stop(bus);
  if (d1 == 0xFF && d2 == 0xFF) {
    schreibe_logf(3, "%s ERROR:no data from QM208", name);
    return READ_FAILED;
  }
  const std::int32_t raw = max1237_raw(d1, d2);
  // Example: raw 3047 gives 2 x 1000 - 50 = 1950 in the low range and 20 x 1000 = 20000 in the
  // high range.
  if (!high) return qm208_low_hundredths(raw);
  const std::int32_t v = qm208_high_hundredths(raw);
  // Raw 32 gives 20 x -2015 = -40300, which is below the limit, while raw 33 gives -40280 and
  // passes.
  if (v < QM208_HIGH_MIN) {
    // 0xB4 is the Latin-1 acute accent the message has always carried.
    schreibe_log(3, "qm208_readvh ERROR:invalid HV data from QM208 (maybe it\xB4s an QM207 ?)");
    return READ_FAILED;
  }
  return v;
}

// Channel wrappers retry only a failed channel-0 read; every other result,
// reading or not, is taken as it comes.
template <class Inner>
double read_channel(const char* name, const Target& t, std::uint8_t channel, Inner&& inner) {
  // Only channel 0 is judged by is_reading: channel 1 is accepted after a single try, and channels
  // 2 and up are accepted at once.
  const TryOutcome o = run_tries(t, kDriverTries, inner,
                                 [&](std::int32_t v) { return channel > 1 || channel % 2 == 1 || is_reading(v); });
  // NO_READING comes only when all kDriverTries tries failed; an accepted value of 2500 becomes
  // 25.00.
  const double result = o.failed == kDriverTries ? korvex::NO_READING : o.value / 100.0;
  schreibe_logf(4, "%s(grp=%d, port=%d, speed=%ld, channel=%d) (RW=%5.2f, tries=%d)", name, t.grp, t.port,
                static_cast<long>(t.speed), channel, result, o.failed);
  return result;
}

std::int32_t qm208_channel(std::uint8_t bus, std::uint8_t channel) {
  if (channel == 0) return qm208_readvl(bus);
  if (channel == 1) return qm208_readvh(bus);
  // Channels 2 and up fail without any bus traffic.
  return READ_FAILED;
}

}  // namespace

std::int32_t qm222_readv(std::uint8_t bus) {
  std::uint8_t b1 = 0, b2 = 0;
  if (!read_word(bus, QM222_READ_BYTE, "qm222_readv", "QM222", b1, b2)) return READ_FAILED;
  // Example: b1 0x01 and b2 0x02 are the word 258 tenths, giving 2560 + 20 = 2580 hundredths.
  return qm222_hundredths(b1, b2);
}

std::int32_t qm219_readv(const Target& t, std::uint8_t channel) {
  Qm219Values& values = g_qm219.at(t.bus, t.grp, t.port, 0);
  // Cached channels never touch the bus, so they give READ_FAILED after a failed channel-0 read
  // and 0 before any read.
  if (channel == 1 || channel == 2) return values[channel];
  // Cleared before the read, so a failure leaves no stale values for channels 1 and 2.
  values = {READ_FAILED, READ_FAILED, READ_FAILED};
  const std::uint8_t bus = t.bus;
  i2c_start(bus);
  if (i2c_send(bus, QM219_READ_BYTE, SEND_CHECK) != 0) {
    schreibe_log(3, "qm219_readv ERROR:no ack1 from QM219");
    return READ_FAILED;
  }
  std::uint8_t b[6];
  // The module expects every second byte without acknowledge.
  for (int i = 0; i < 6; ++i) b[i] = i2c_read(bus, i % 2 == 0 ? 1 : 0);
  i2c_stop(bus);
  // Only the first word is checked; all-0xFF bytes there count as no data.
  if (b[0] == 0xFF && b[1] == 0xFF) {
    schreibe_log(3, "qm219_readv ERROR:no data from QM219");
    return READ_FAILED;
  }
  // Example: bytes 0x09 0xC4 give 2304 + 196 = 2500, which is 25.00 once divided by 100.
  values = {qm_word(b[0], b[1]), qm_word(b[2], b[3]), qm_word(b[4], b[5])};
  return values[0];
}

std::int32_t qm214_readb(std::uint8_t bus) {
  std::uint8_t b1 = 0, b2 = 0;
  if (!read_word(bus, QM214_READ_BYTE, "qm214_readb", "QM214", b1, b2)) return READ_FAILED;
  return qm_word(b1, b2);
}

std::int32_t qm208_readvl(std::uint8_t bus) { return qm208_read(bus, false); }
std::int32_t qm208_readvh(std::uint8_t bus) { return qm208_read(bus, true); }

double s_qm222_readw(const Target& t) {
  return read_hundredths("s_qm222_readw", t, kDriverTries, [&] { return qm222_readv(t.bus); });
}

double s_qm219_readv(const Target& t, std::uint8_t channel) {
  return read_channel("s_qm219_readv", t, channel, [&] { return qm219_readv(t, channel); });
}

double s_qm214_readb(const Target& t) {
  return read_hundredths("s_qm214_readb", t, kDriverTries, [&] { return qm214_readb(t.bus); });
}

double s_qm208_readv(const Target& t, std::uint8_t channel) {
  return read_channel("s_qm208_readv", t, channel, [&] { return qm208_channel(t.bus, channel); });
}

double s_qm207_readv(const Target& t) {
  return read_hundredths("s_qm207_readv", t, kDriverTries, [&] { return qm208_readvl(t.bus); });
}

void qm219_reset() { g_qm219.clear(); }

}  // namespace hw
