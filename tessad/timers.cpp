// Weekly timers: loading them and checking which events are due in this
// pass. An event is due from its second to three seconds later.
#include "tessad/timers.h"

#include <cstdio>

#include "common/clock.h"
#include "common/config_store.h"
#include "common/log.h"
#include "common/tag.h"
#include "tessad/actors.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

// Day keys in the order they are read, with the weekday each stands for.
struct DayKey {
  const char* key;
  int wday;
};
constexpr DayKey kDays[7] = {{"mo", 1}, {"tu", 2}, {"we", 3}, {"th", 4}, {"fr", 5}, {"sa", 6}, {"su", 0}};

// "/timers/timer<i>/..."
constexpr const char* kTimer = "/timers/timer";

void read_event(sqlite3* db, long i, const char* event, TimerEvent& e) {
  auto i8 = [&](const char* key) {
    return static_cast<std::int8_t>(lese_config_int(db, korvex::tag(kTimer, i, event, key)));
  };
  for (const DayKey& d : kDays) e.day[d.wday] = i8(d.key);
  e.hour = i8("hour");
  e.min = i8("min");
  e.sec = i8("sec");
  e.action = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kTimer, i, event, "action")));
  e.actor = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kTimer, i, event, "actor")));
}

// Requests the event's actor when the event is due today at this second.
void check_event(State& st, long i, const TimerEvent& e, int wday, long now, const char* label) {
  if (e.day[wday] <= 0) return;
  long t = e.hour * 3600L + e.min * 60L + e.sec;
  // No wrap at midnight: an event late in the day has a shorter window.
  if (now < t || now > t + kTimerWindow) return;
  // An actor beyond the table (the default -1 too) gets nothing.
  if (!valid_actor(e.actor)) return;
  bool on = e.action > 0;
  request_actor(st, e.actor, on ? 1 : 0);
  schreibe_logf(4, "%s%ld: tActor %d %s", label, i, e.actor, on ? "ON" : "OFF");
}

}  // namespace

void init_timer_tables(State& st) {
  for (int i = 0; i < kMaxTimers; ++i) {
    st.timers[i] = TimerEntry{};
    std::snprintf(st.timers[i].name, sizeof st.timers[i].name, "Timer %d", i);
  }
}

void load_timers(State& st) {
  sqlite3* db = st.config.get();
  long n = lese_config_int(db, "/timers/max_timer");
  if (n > kMaxTimers) {
    schreibe_logf(2,
                  "Configured value /timers/max_timer is %ld; larger than MAX_TIMERS, using MAX_TIMERS=%d instead.", n,
                  kMaxTimers);
    n = kMaxTimers;
  }
  init_timer_tables(st);
  st.snapshots.timers = lese_config_int(db, "/timers/reload_timer");
  long count = 0;
  for (long i = 0; i < n; ++i) {
    TimerEntry& e = st.timers[i];
    e.enabled = static_cast<std::int8_t>(lese_config_int(db, korvex::tag(kTimer, i, "enabled")));
    if (e.enabled <= 0) continue;
    read_text(db, korvex::tag(kTimer, i, "name"), e.name);
    read_event(db, i, "start", e.start);
    read_event(db, i, "stop", e.stop);
    ++count;
  }
  schreibe_logf(3, "Configuration data for %ld Timers read.", count);
}

void run_timers(State& st) {
  std::tm tm = korvex::clock::local_now();
  long now = tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec;
  for (long i = 0; i < kMaxTimers; ++i) {
    const TimerEntry& e = st.timers[i];
    if (e.enabled <= 0) continue;
    // The stop event after the start: when both are due, the stop stands.
    check_event(st, i, e.start, tm.tm_wday, now, "TimerStart");
    check_event(st, i, e.stop, tm.tm_wday, now, "TimerStop");
  }
}

}  // namespace tessad
