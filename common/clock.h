#pragma once
// One clock for every "now" of the suite. Unit tests pin it with
// clock::set_fake(); integration tests run the programs under faketime.
#include <cstdint>
#include <ctime>
#include <sys/time.h>

namespace korvex::clock {

// Wall-clock seconds, as time().
std::time_t now();
// Wall clock with microseconds, as gettimeofday().
timeval now_tv();
// Local broken-down time of now().
std::tm local_now();
// Milliseconds since local midnight.
long ms_of_day();

// Pins the clock at the given instant (microseconds included) until cleared;
// advance() moves a pinned clock forward.
void set_fake(std::time_t seconds, long usec = 0);
void advance(long usec);
void clear_fake();

}  // namespace korvex::clock
