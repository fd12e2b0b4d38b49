/*
 * Turns mbar linearly into counts 410..3686; the default 1013.25 mbar gives 3620.
 */
#include "sim/dsdx015a2r.h"

namespace sim {

void Dsdx015a2r::configure(const Params& p) {
  Chip::configure(p);
  const double mbar = p.number("mbar", 1013.25);
  set_count(p, mbar * (3686.0 - 410.0) / 1034.22 + 410.0, 0x3FFF);
}

}  // namespace sim
