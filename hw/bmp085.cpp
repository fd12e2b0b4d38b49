/*
 * Reads a BMP085 pressure sensor over a bit-banged bus and returns pressure in Pa. Each call first
 * reads all eleven calibration words, one register read per word. It then starts a pressure
 * conversion, waits, and reads three result bytes, then does the same for temperature with two
 * bytes. Finally it compensates both raw values in wrapping 32-bit arithmetic. Every failing step
 * logs, sends a stop and returns READ_FAILED, so a caller never has to close the bus itself.
 */
#include "hw/bmp085.h"

#include <cstdio>
#include <initializer_list>

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {
namespace {

constexpr std::uint8_t kWrite = 0xEE;
constexpr std::uint8_t kRead = 0xEF;
constexpr std::uint8_t kControl = 0xF4;
constexpr std::uint8_t kResult = 0xF6;
constexpr std::uint8_t kStartTemp = 0x2E;
// 0x34 + (3 << 6) = 0x34 + 0xC0 = 0xF4, the ultra-high-resolution pressure command.
constexpr std::uint8_t kStartPressure = 0x34 + (kBmp085Oss << 6);
constexpr long kPressureWaitUs = 26000;  // 25.5 ms at oss 3
constexpr long kTempWaitUs = 5000;       // 4.5 ms

// Error tags of the message steps; the calibration words use 0x01..0x0B.
constexpr int kTagPressureStart = 0x50;
// fail_ack prints the tag as two hex digits, then the 1-based byte number: tag 0x60 with byte 3
// unacknowledged logs "no ACK603".
constexpr int kTagPressureRead = 0x60;
constexpr int kTagTempStart = 0x70;
constexpr int kTagTempRead = 0x80;

// Register and message name of the eleven calibration words, in order. The
// name of B1 reads "B6" in the message.
struct CalWord {
  std::uint8_t reg;
  const char* name;
};
// Index i is logged as tag i + 1, so a missing acknowledge while reading MD (i = 10) shows as "0B"
// followed by the byte number.
constexpr CalWord kCalWords[11] = {{0xAA, "AC1"}, {0xAC, "AC2"}, {0xAE, "AC3"}, {0xB0, "AC4"},
                                   {0xB2, "AC5"}, {0xB4, "AC6"}, {0xB6, "B6"},  {0xB8, "B2"},
                                   {0xBA, "MB"},  {0xBC, "MC"},  {0xBE, "MD"}};

std::int32_t fail(std::uint8_t bus, const char* what) {
  schreibe_logf(3, "bmp085_read ERROR:%s from BMP085", what);
  i2c_stop(bus);
  return korvex::READ_FAILED;
}

std::int32_t fail_ack(std::uint8_t bus, int tag, int byte) {
  schreibe_logf(3, "bmp085_read ERROR:no ACK%02X%d from BMP085", tag, byte);
  i2c_stop(bus);
  return korvex::READ_FAILED;
}

// Sends the given bytes with acknowledge checks; 0 when all were
// acknowledged, else the number 1.. of the first byte that was not.
int send_all(std::uint8_t bus, std::initializer_list<std::uint8_t> bytes) {
  // Counts bytes from 1; the loop returns at the first unacknowledged byte, so the bytes after it
  // are never sent.
  int n = 0;
  for (std::uint8_t b : bytes) {
    ++n;
    if (i2c_send(bus, b, SEND_CHECK) != 0) return n;
  }
  return 0;
}

// Write byte and register, repeated start, read byte: the three acknowledged
// bytes that open every register read.
int open_register_read(std::uint8_t bus, std::uint8_t reg) {
  i2c_start(bus);
  // On a miss of byte 1 or 2 it returns without the repeated start; the caller's fail_ack sends
  // the stop.
  if (int n = send_all(bus, {kWrite, reg})) return n;
  i2c_start(bus);
  return send_all(bus, {kRead}) != 0 ? 3 : 0;
}

// Stops the bus only on success; on a miss it returns 1..3 and leaves the stop to the caller's
// fail_ack.
int write_control(std::uint8_t bus, std::uint8_t command) {
  i2c_start(bus);
  int n = send_all(bus, {kWrite, kControl, command});
  if (n == 0) i2c_stop(bus);
  return n;
}

std::int32_t read_calibration(std::uint8_t bus, std::uint16_t (&words)[11]) {
  for (int i = 0; i < 11; ++i) {
    if (int n = open_register_read(bus, kCalWords[i].reg)) return fail_ack(bus, i + 1, n);
    std::uint8_t msb = i2c_read(bus, 1);
    std::uint8_t lsb = i2c_read(bus, 0);
    i2c_stop(bus);
    // A word of all ones counts as no data; any other value, zero included, is accepted here.
    if (msb == 0xFF && lsb == 0xFF) {
      char what[40];
      std::snprintf(what, sizeof what, "no valid %s data", kCalWords[i].name);
      return fail(bus, what);
    }
    words[i] = static_cast<std::uint16_t>(msb << 8 | lsb);
  }
  return 0;
}

Bmp085Calibration calibration_of(const std::uint16_t (&w)[11]) {
  auto s = [](std::uint16_t v) { return static_cast<std::int16_t>(v); };
  // AC4..AC6 stay unsigned; the others are reinterpreted as two's complement, so 0xFFFF becomes
  // -1.
  return Bmp085Calibration{s(w[0]), s(w[1]), s(w[2]), w[3], w[4], w[5], s(w[6]), s(w[7]), s(w[8]), s(w[9]), s(w[10])};
}

// 32-bit arithmetic as the board does it: products wrap instead of being
// undefined, so calibration garbage gives a garbage value, never a trap.
std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int32_t mul(std::int32_t a, std::int32_t b) { return wrap(static_cast<std::int64_t>(a) * b); }
std::int32_t add(std::int32_t a, std::int32_t b) { return wrap(static_cast<std::int64_t>(a) + b); }
// Divisors are powers of two or are checked nonzero before the call. Going through 64 bits turns
// INT32_MIN / -1 into 2^31, which wraps back to INT32_MIN instead of trapping.
std::int32_t div(std::int32_t a, std::int32_t b) { return wrap(static_cast<std::int64_t>(a) / b); }

}  // namespace

bool bmp085_pressure_pa(const Bmp085Calibration& c, std::int32_t ut, std::int32_t up, std::int32_t& pa) {
  std::int32_t x1 = div(mul(add(ut, -static_cast<std::int32_t>(c.ac6)), c.ac5), 1 << 15);
  std::int32_t denominator = add(x1, c.md);
  if (denominator == 0) return false;
  std::int32_t x2 = div(mul(c.mc, 1 << 11), denominator);
  std::int32_t b6 = add(add(x1, x2), -4000);
  std::int32_t b6sq = div(mul(b6, b6), 1 << 12);
  x1 = div(mul(c.b2, b6sq), 1 << 11);
  x2 = div(mul(c.ac2, b6), 1 << 11);
  // The shift by the oversampling setting is done in 64 bits and then wrapped, so a shifted sum
  // past 2^31 wraps instead of overflowing a signed int.
  std::int32_t b3 = div(add(wrap(static_cast<std::int64_t>(add(add(mul(c.ac1, 4), x1), x2)) << kBmp085Oss), 2), 4);
  x1 = div(mul(c.ac3, b6), 1 << 13);
  x2 = div(mul(c.b1, b6sq), 1 << 16);
  std::int32_t x3 = div(add(add(x1, x2), 2), 4);
  // The unsigned product wraps modulo 2^32 before the shift by 15.
  std::uint32_t b4 = (static_cast<std::uint32_t>(c.ac4) * static_cast<std::uint32_t>(add(x3, 32768))) >> 15;
  if (b4 == 0) return false;
  // 50000 >> 3 = 6250; a negative up - b3 becomes a large unsigned value here.
  std::uint32_t b7 = static_cast<std::uint32_t>(add(up, -b3)) * static_cast<std::uint32_t>(50000 >> kBmp085Oss);
  // When b7 is below 2^31, b7 * 2 still fits, so it doubles first and keeps the low bit. At
  // 0x90000000 it divides first so the doubling cannot overflow.
  std::int32_t p = wrap(b7 < 0x80000000u ? (b7 * 2u) / b4 : (b7 / b4) * 2u);
  x1 = mul(div(p, 1 << 8), div(p, 1 << 8));
  x1 = div(mul(x1, 3038), 1 << 16);
  x2 = div(mul(-7357, p), 1 << 16);
  pa = add(p, div(add(add(x1, x2), 3791), 1 << 4));
  return true;
}

std::int32_t bmp085_read(std::uint8_t bus, Bmp085Calibration* calibration) {
  std::uint16_t words[11];
  if (read_calibration(bus, words) != 0) return korvex::READ_FAILED;
  const Bmp085Calibration cal = calibration_of(words);
  // Filled before any conversion, so the caller gets the words even when a later step fails.
  if (calibration != nullptr) *calibration = cal;

  // Pressure first, then temperature.
  if (int n = write_control(bus, kStartPressure)) return fail_ack(bus, kTagPressureStart, n);
  sleep_us(kPressureWaitUs);
  if (int n = open_register_read(bus, kResult)) return fail_ack(bus, kTagPressureRead, n);
  std::uint8_t msb = i2c_read(bus, 1);
  // Acknowledges so that XLSB follows; only the last byte of a read is not acknowledged.
  std::uint8_t lsb = i2c_read(bus, 1);
  std::uint8_t xlsb = i2c_read(bus, 0);
  i2c_stop(bus);
  // Only MSB and LSB are tested; XLSB may be 0xFF.
  if (msb == 0xFF && lsb == 0xFF) return fail(bus, "no valid UP data");
  // The 24-bit result is shifted right by 8 - 3 = 5, which keeps its top 19 bits as UP.
  std::int32_t up = (msb << 16 | lsb << 8 | xlsb) >> (8 - kBmp085Oss);

  if (int n = write_control(bus, kStartTemp)) return fail_ack(bus, kTagTempStart, n);
  sleep_us(kTempWaitUs);
  if (int n = open_register_read(bus, kResult)) return fail_ack(bus, kTagTempRead, n);
  msb = i2c_read(bus, 1);
  lsb = i2c_read(bus, 0);
  i2c_stop(bus);
  if (msb == 0xFF && lsb == 0xFF) return fail(bus, "no valid UT data");
  std::int32_t ut = msb << 8 | lsb;

  std::int32_t pa = 0;
  if (!bmp085_pressure_pa(cal, ut, up, pa)) return fail(bus, "unusable calibration data");
  return pa;
}

double s_bmp085_read(const Target& t, Bmp085Calibration* calibration) {
  // A single try; per the header, the Pa count comes back as hPa, or NO_READING.
  return read_hundredths("s_bmp085_read", t, 1, [&] { return bmp085_read(t.bus, calibration); });
}

}  // namespace hw
