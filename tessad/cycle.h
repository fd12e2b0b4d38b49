#pragma once
// Start-up and the measurement cycle of the sensor daemon.
#include <array>
#include <cstdint>
#include <ctime>

#include "tessad/state.h"

namespace tessad {

// The reloadable parts in the order a pass checks them. A pass reloads at
// most one part and then ends; none: nothing was pending and the pass measured.
enum class Reload : int {
  none,
  logical,
  actors,
  database,
  statusmail,
  physical,
  global,
  matrix,
  timers,
  alerts,
  remote,
  bus_scan,
};

// How a part asks for its reload: a flag tag set to 1 or more (acknowledged
// by the reload), or a counter tag that differs from the snapshot the part's
// last load stored.
struct ReloadCheck {
  Reload part;
  const char* tag;
  long ReloadSnapshots::*snapshot;  // null: the tag is a flag
  void (*reload)(State& st, long value);  // value: what the tag read
};

// Row i checks part i + 1.
extern const std::array<ReloadCheck, 11> kReloadChecks;

// The whole start-up in its fixed order. False after a segment could not be
// attached: "tessad terminated" is logged and the caller ends with status 0.
bool start_up(State& st);

// The pieces of start-up, for tests that build a state without the waits.
// Attaches the six segments (zeroing the counters); false on the first
// failure, its message printed.
bool attach_segments(State& st);
// Loads every part of the configuration, fills the tables and rebuilds the
// live tables (start-up steps 9 to 18).
void load_configuration(State& st);

// One pass of the main loop. Returns the part whose reload ended the pass,
// or Reload::none when the measuring part ran.
Reload run_pass(State& st);
// The reload checks in their order; the first that fires reloads its part
// and is returned, else Reload::none.
Reload reload_checks(State& st);
// The measuring part, timed from the pass start (ms).
void measuring_part(State& st, std::int32_t pass_start);

// Milliseconds as the probes count them: seconds x 1000 + us / 1000,
// wrapping in 32 bits.
std::int32_t now_ms();

// The whole-second wait of the pacing step: sleeps 50 ms at least once, then
// on until the clock has left the second `noted`; returns the sleeps taken.
int wait_past_second(std::time_t noted);

// Drives the sensor modules' power line (port B, line 22).
void sensor_power(State& st, bool on);

// Closes down after a failed start-up: the log line, power off, databases closed.
void terminate(State& st);

}  // namespace tessad
