#pragma once
// The try loop every chip driver wraps around its single-try transaction:
// store the speed, set the selector lines, run the try; after a failed try
// end the transaction and pause 50 ms before the next; after the last try one
// closing i2c_stop, so a transaction that gave up early is ended in any case.
// The single tries log their own failures; the loop adds only the trace.
#include <cstdint>

#include "common/values.h"
#include "hw/i2c.h"
#include "hw/target.h"

namespace hw {

inline constexpr int kDriverTries = 3;  // retrying wrappers; single-try wrappers pass 1
inline constexpr long kRetryPauseUs = 50000;

// The preamble of every try: bus_speed = speed, then group and port (bus 1 only).
void driver_select(const Target& t);
// Between two tries: i2c_stop, then sleep 50 ms.
void retry_pause(std::uint8_t bus);
// Conversion waits and pauses sleep; only bus bits busy-wait.
void sleep_us(long usec);

// A value the inner transactions return in hundredths counts as a reading
// from -2047999 up; READ_FAILED and anything below it is a failure.
inline bool is_reading(std::int32_t hundredths) { return hundredths >= -2047999; }

struct TryOutcome {
  std::int32_t value = 0;  // the last try's result
  int failed = 0;          // failed tries: 0 after a first-time success, `tries` after giving up
};

// Runs attempt() up to `tries` times until good(value) holds, then the closing
// i2c_stop. The caller turns the outcome into its result and trace line.
template <class Attempt, class Good>
TryOutcome run_tries(const Target& t, int tries, Attempt&& attempt, Good&& good) {
  TryOutcome out;
  for (;;) {
    driver_select(t);
    out.value = attempt();
    if (good(out.value)) break;
    if (++out.failed >= tries) break;
    retry_pause(t.bus);
  }
  i2c_stop(t.bus);
  return out;
}

// Level-4 trace of a reading wrapper:
//   "<name>(grp=%d, port=%d, speed=%ld) (RW=%5.2f, tries=%d)"
void trace_reading(const char* name, const Target& t, double rw, int tries);

// The common reading wrapper: inner hundredths -> value / 100.0, or
// NO_READING after the last failed try; traced as above.
template <class Attempt>
double read_hundredths(const char* name, const Target& t, int tries, Attempt&& attempt) {
  TryOutcome o = run_tries(t, tries, attempt, is_reading);
  double result = is_reading(o.value) ? o.value / 100.0 : korvex::NO_READING;
  trace_reading(name, t, result, o.failed);
  return result;
}

}  // namespace hw
