/*
 * Turns the two-byte word of the pressure sensor into hundredths of a mbar. READ_FAILED passes
 * through unchanged, and the s_ form makes a single try.
 */
#include "hw/dsdx015a2r.h"

#include "common/values.h"
#include "hw/retry.h"
#include "hw/word_read.h"

namespace hw {

std::int32_t dsdx015a2r_hundredths(std::uint16_t raw) {
  // Traced at both ends: raw 410 gives 410 x 103422 - 42403020 = 0, and raw 3686 gives 338810472 /
  // 3276 = 103422, i.e. 1034.22 mbar. Raw below 410 wraps negative.
  auto scaled = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) * 103422u - 42403020u);
  return scaled / 3276;
}

std::int32_t dsdx015a2r_read(std::uint8_t bus) {
  const std::int32_t word = read_word(bus, kDsdx015a2rRead, "dsdx015a2r_read ERROR:no ACK from DSDX015A2R",
                                      "dsdx015a2r_read ERROR:no data from DSDX015A2R");
  if (word == korvex::READ_FAILED) return word;
  return dsdx015a2r_hundredths(static_cast<std::uint16_t>(word));
}

double s_dsdx015a2r_read(const Target& t) {
  return read_hundredths("s_dsdx015a2r_read", t, 1, [&] { return dsdx015a2r_read(t.bus); });
}

}  // namespace hw
