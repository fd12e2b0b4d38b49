/*
 * Reads the sensor's two-byte word and scales it to hundredths of a mbar. Every result,
 * READ_FAILED included, is logged at level 4; the s_ form makes one try.
 */
#include "hw/hdi0811.h"

#include "common/log.h"
#include "common/values.h"
#include "hw/retry.h"
#include "hw/word_read.h"

namespace hw {
namespace {

std::int32_t read_once(std::uint8_t bus) {
  const std::int32_t word = read_word(bus, kHdi0811Read, "hdi0811_read ERROR:no ACK from HDI0811",
                                      "hdi0811_read ERROR:no data from HDI0811");
  if (word == korvex::READ_FAILED) return word;
  return hdi0811_hundredths(static_cast<std::uint16_t>(word));
}

}  // namespace

std::int32_t hdi0811_hundredths(std::uint16_t raw) {
  // raw - 2731 is an int, so counts below 2731 go negative. Traced: 2731 gives 80000 and 24575
  // gives (300 + 800) x 100 = 110000. The cast truncates toward zero.
  return static_cast<std::int32_t>(((raw - 2731) * 300.0 / 21844.0 + 800.0) * 100.0);
}

std::int32_t hdi0811_read(std::uint8_t bus) {
  std::int32_t v = read_once(bus);
  schreibe_logf(4, "hdi0811_read (RW=%ld)", static_cast<long>(v));
  return v;
}

double s_hdi0811_read(const Target& t) {
  return read_hundredths("s_hdi0811_read", t, 1, [&] { return hdi0811_read(t.bus); });
}

}  // namespace hw
