/*
 * Reads an ADS1100 converter over I2C. ads1100_read writes the chip address and, in modes 16 and
 * 14, a configuration byte, then polls until the status byte shows the conversion is done and
 * returns the raw count. s_ads1100_read repeats that through run_tries and scales the count with
 * ads1100_scale.
 */
#include "hw/ads1100.h"

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {
namespace {

constexpr long kPollPauseUs = 10000;
constexpr std::uint8_t kBusy = 0x80;

std::int32_t fail(std::uint8_t address, const char* step) {
  schreibe_logf(3, "ads1100_read ERROR:%s from ADS1100_AD%d", step, address);
  return korvex::READ_FAILED;
}

}  // namespace

// Mode 16 gives the count in hundredths and mode 14 four times that, so a count of 1234 gives
// 12.34 or 49.36.
double ads1100_scale(std::int32_t count, std::uint8_t mode) {
  if (mode == 16) return count / 100.0;
  if (mode == 14) return count / 100.0 * 4.0;
  return korvex::NO_READING;
}

std::int32_t ads1100_read(std::uint8_t bus, std::uint8_t address, std::uint8_t mode) {
  const auto address8 = static_cast<std::uint8_t>((kAds1100Base + address) << 1);
  i2c_start(bus);
  if (i2c_send(bus, address8, SEND_CHECK) != 0) return fail(address, "no ack0");
  // Other modes send no configuration byte but still read, and ads1100_scale turns their count
  // into NO_READING.
  if (mode == 16 || mode == 14) {
    std::uint8_t config = mode == 16 ? kAds1100Config16 : kAds1100Config14;
    if (i2c_send(bus, config, SEND_CHECK) != 0) return fail(address, "no ack1");
  }
  i2c_stop(bus);

  for (int poll = 0; poll < kAds1100Polls; ++poll) {
    sleep_us(kPollPauseUs);
    i2c_start(bus);
    if (i2c_send(bus, address8 | 1, SEND_CHECK) != 0) return fail(address, "no ack");
    std::uint8_t high = i2c_read(bus, 1);
    std::uint8_t low = i2c_read(bus, 1);
    std::uint8_t config = i2c_read(bus, 0);
    i2c_stop(bus);
    // A set top bit in the third byte means the conversion is still running, so the next poll
    // waits another 10 ms.
    if (config & kBusy) continue;
    if (high == 0xFF && low == 0xFF) return fail(address, "no data");
    // The bytes join unsigned, high byte first: 0x01 and 0x02 give 258.
    return high * 256 + low;
  }
  // Still converting after 15 polls: the wrapper retries without a message.
  i2c_stop(bus);
  return korvex::READ_FAILED;
}

double s_ads1100_read(const Target& t, std::uint8_t mode) {
  TryOutcome o = run_tries(
      t, kDriverTries, [&] { return ads1100_read(t.bus, t.address, mode); }, is_reading);
  // A failed last try becomes NO_READING instead of a scaled READ_FAILED.
  double result = is_reading(o.value) ? ads1100_scale(o.value, mode) : korvex::NO_READING;
  trace_reading("s_ads1100_read", t, result, o.failed);
  return result;
}

}  // namespace hw
