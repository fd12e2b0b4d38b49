/*
 * Turns mbar linearly into counts from 2731 at 800; the default 1013.25 mbar gives 18258.
 */
#include "sim/hdi0811.h"

namespace sim {

void Hdi0811::configure(const Params& p) {
  Chip::configure(p);
  const double mbar = p.number("mbar", 1013.25);
  set_count(p, (mbar - 800.0) * 21844.0 / 300.0 + 2731.0, 0x7FFF);
}

}  // namespace sim
