#pragma once
// Weekly timers: a start and a stop event each, with their weekdays, time
// of day, actor and action.
#include <cstdint>

namespace tessad {

struct State;

inline constexpr int kMaxTimers = 128;
// Seconds after its time in which an event is still due (t .. t + 3).
inline constexpr int kTimerWindow = 3;

struct TimerEvent {
  // Day flags indexed by weekday as the C library counts it: 0 Sunday .. 6 Saturday.
  std::int8_t day[7] = {0, 0, 0, 0, 0, 0, 0};
  std::int8_t hour = 0;
  std::int8_t min = 0;
  std::int8_t sec = 0;
  std::int16_t action = 0;  // > 0: switch on
  std::int16_t actor = -1;
};

// A start event switches on unless configured otherwise.
constexpr TimerEvent start_event_default() {
  TimerEvent e;
  e.action = 1;
  return e;
}

struct TimerEntry {
  std::int8_t enabled = 0;
  char name[40] = "";
  TimerEvent start = start_event_default();
  TimerEvent stop{};
};

void init_timer_tables(State& st);
void load_timers(State& st);
void run_timers(State& st);

}  // namespace tessad
