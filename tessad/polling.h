#pragma once
// Sensor polling: which sensors a cycle reads (priorities, the round-robin of
// the slow ones), the driver for each chip id, and the conversion of each
// driver result into a channel's raw double, integer (x 100) and text.
#include <cstdint>

#include "tessad/physical.h"

namespace tessad {

struct State;

enum class PollMode { read, write };

// The phase of the non-waiting SHT71 reads: the pass count within a period
// of four, and which of the two measurements is due.
struct Sht71Phase {
  std::int16_t step = 0;
  std::int16_t phase = 0;
  std::int16_t period = 4;
};


// Reads every enabled sensor of normal priority and one low-priority sensor
// in turn; returns the number handled.
int read_step(State& st);
// Writes every enabled output module; returns the number written.
int write_step(State& st);
// 1 when the chip id is handled in this mode, else 0.
int poll_sensor(State& st, int index, PollMode mode);

// The conversions, kept apart from the bus so they can be checked alone.
// Standard: a reading as itself, x 100 truncated, "%4.2f"; no reading as
// -2048000.0 / -204800000 / "-2048000.00".
void store_standard(InputChannel& c, double v);
void store_no_value(InputChannel& c);
// A whole number: integer, double, "%ld".
void store_whole(InputChannel& c, long v);
// Barometric: corrected to sea level with the local air pressure.
void store_barometric(InputChannel& c, double v, double local_air_pressure);
// ADS1100 behind a multiplexer: above 327.67 is out of range (0), else x 0.4.
void store_adc(InputChannel& c, double v);
// Counter modules return count / 100; the channel shows the count.
void store_counter(InputChannel& c, double v);

}  // namespace tessad
