// Timers: the four-second window, weekdays, start before stop, actions,
// actors beyond the table, no midnight wrap, the load and its bounds.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "common/clock.h"
#include "common/shm.h"
#include "tessad/actors.h"
#include "tessad/matrix.h"
#include "tessad/state.h"
#include "tessad/timers.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// Local time of a day in December 2026: the 14th is a Monday.
std::time_t at(int mday, int hour, int min, int sec) {
  // Builds local time with mktime: tm_isdst -1 lets mktime work out daylight saving itself, and
  // tm_mon 11 is December because months count from 0.
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = mday;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}
// These dates line up with a timer's day flags, which are indexed like tm_wday: day[0] is Sunday,
// day[1] Monday, day[2] Tuesday and day[3] Wednesday.
constexpr int kMonday = 14, kTuesday = 15, kWednesday = 16;

class TimerTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    // The base SetUp creates st, so the timer tables can only be set up after it.
    init_timer_tables(*st);
  }
  void TearDown() override {
    // The fake clock is cleared so it does not carry over into the next test.
    korvex::clock::clear_fake();
    TessadTest::TearDown();
  }
  // An enabled timer whose start event is due on Monday and Wednesday.
  TimerEntry& timer(int i, int hour, int min, int sec, int actor) {
    TimerEntry& t = st->timers[i];
    // Each call resets the whole entry, so a loop reusing a slot starts again from clean stop
    // fields.
    t = TimerEntry{};
    t.enabled = 1;
    t.start.day[1] = t.start.day[3] = 1;
    t.start.hour = static_cast<std::int8_t>(hour);
    t.start.min = static_cast<std::int8_t>(min);
    t.start.sec = static_cast<std::int8_t>(sec);
    t.start.actor = static_cast<std::int16_t>(actor);
    return t;
  }
  // The request the timers raise for an actor at a time: -1 none.
  long requested(std::time_t when, int actor) {
    korvex::clock::set_fake(when);
    // Requests are reset before each run, so a request left from an earlier time cannot be
    // mistaken for one raised now; pending is 1 only for a fresh request.
    reset_actor_requests(*st);
    run_timers(*st);
    return st->requests[actor].pending == 1 ? st->requests[actor].value : -1;
  }
};

TEST_F(TimerTest, TheWindowIsFourSecondsOnTheFlaggedDays) {
  timer(0, 7, 30, 0, 5);
  struct Case {
    int mday, h, m, s;
    long want;
  } cases[] = {
      {kMonday, 7, 29, 59, -1}, {kMonday, 7, 30, 0, 1},   {kMonday, 7, 30, 2, 1}, {kMonday, 7, 30, 3, 1},
      {kMonday, 7, 30, 4, -1},  {kTuesday, 7, 30, 2, -1}, {kWednesday, 7, 30, 2, 1},
  };
  // With the start at 7:30:00, seconds 0 to 3 request on and second 4 does not; 7:29:59 is too
  // early, and Tuesday has no flag.
  for (const Case& c : cases)
    EXPECT_EQ(requested(at(c.mday, c.h, c.m, c.s), 5), c.want) << c.mday << " " << c.h << ":" << c.m << ":" << c.s;
  EXPECT_NE(log().find("[4]TimerStart0: tActor 5 ON"), std::string::npos);
}

TEST_F(TimerTest, ActionsStopAfterStartAndActorsBeyondTheTable) {
  struct Case {
    int start_action, stop_action;
    bool stop_too;
    long want;
  } cases[] = {
      {0, 0, false, 0},  // action 0 switches off
      {5, 0, false, 1},  // any positive action switches on
      {1, 0, true, 0},   // both due: the stop stands
      {0, 1, true, 1},
  };
  for (const Case& c : cases) {
    TimerEntry& t = timer(2, 12, 0, 0, 6);
    t.start.action = static_cast<std::int16_t>(c.start_action);
    // The stop is a copy of the start, with the same time and actor but its own action; clearing
    // its Monday flag leaves only the start due.
    t.stop = t.start;
    t.stop.action = static_cast<std::int16_t>(c.stop_action);
    if (!c.stop_too) t.stop.day[1] = 0;
    EXPECT_EQ(requested(at(kMonday, 12, 0, 1), 6), c.want) << c.start_action << " " << c.stop_action;
  }
  // These log lines come from the first case and the last case.
  EXPECT_NE(log().find("[4]TimerStart2: tActor 6 OFF"), std::string::npos);
  EXPECT_NE(log().find("[4]TimerStop2: tActor 6 ON"), std::string::npos);

  // Disabled, or an actor that is not in the table: nothing.
  TimerEntry& off = timer(2, 12, 0, 0, 6);
  for (auto& d : off.start.day) d = 1;
  // Every day is flagged, so only the disabled flag keeps the request away.
  off.enabled = 0;
  EXPECT_EQ(requested(at(kMonday, 12, 0, 1), 6), -1);
  timer(2, 12, 0, 0, -1);
  timer(3, 12, 0, 0, 300);
  korvex::clock::set_fake(at(kMonday, 12, 0, 1));
  reset_actor_requests(*st);
  run_timers(*st);
  // After the reset every request reads pending -1, and actors -1 and 300 fall outside the table,
  // so none is raised.
  for (const ActorRequest& r : st->requests) EXPECT_EQ(r.pending, -1);
}

TEST_F(TimerTest, NoWrapAtMidnight) {
  // The window from 23:59:58 to 00:00:01 would cross midnight; Tuesday is flagged too, so the -1
  // below shows the window is not carried into the next day, and a missing day flag is not the
  // cause.
  TimerEntry& t = timer(0, 23, 59, 58, 1);
  t.start.day[2] = 1;  // Tuesday too
  EXPECT_EQ(requested(at(kMonday, 23, 59, 59), 1), 1);
  EXPECT_EQ(requested(at(kTuesday, 0, 0, 1), 1), -1);
}

TEST_F(TimerTest, TimersOverwriteMatrixRequests) {
  st->logical[0].value_float = 1.0;
  MatrixRule& r = st->rules[0];
  r.enabled = 1;
  r.left_number = 0;
  r.operator_type = 2;
  r.right_number = kRightConstant;
  r.right_parameter = 1.0;
  r.action_number_on = 8;
  r.action_script[0] = '\0';
  timer(0, 9, 0, 0, 8).start.action = 0;
  korvex::clock::set_fake(at(kMonday, 9, 0, 2));
  // The order is matrix, then timers, then copy: the timer's off request for actor 8, in its
  // window at 9:00:02, replaces the rule's request before actor_w_data is written.
  run_matrix(*st);
  run_timers(*st);
  matrix_actor_copy(*st);
  EXPECT_EQ(st->shm.actor_w_data.records()[8].value_int, 0);
}

TEST_F(TimerTest, LoadBoundsTheTimersAndReadsBothEvents) {
  set("/timers/max_timer", 300);
  set("/timers/reload_timer", 12);
  set("/timers/timer0/enabled", 1);
  set_text("/timers/timer0/name", "Morning");
  set("/timers/timer0/start/mo", 1);
  set("/timers/timer0/start/su", 1);
  set("/timers/timer0/start/hour", 7);
  set("/timers/timer0/start/min", 30);
  set("/timers/timer0/start/sec", 15);
  set("/timers/timer0/start/actor", 3);
  set("/timers/timer0/stop/fr", 1);
  set("/timers/timer0/stop/hour", 200);  // kept in 8 bits
  set("/timers/timer0/stop/action", 1);
  set("/timers/timer0/stop/actor", 4);
  set("/timers/timer1/enabled", 0);
  set("/timers/timer127/enabled", 1);
  set("/timers/timer128/enabled", 1);
  // A max_timer of 300 is clamped to 128, so timer127 is read and timer128 is not.
  load_timers(*st);
  // The value of reload_timer is kept as the timer snapshot.
  EXPECT_EQ(st->snapshots.timers, 12);
  const TimerEntry& t = st->timers[0];
  EXPECT_STREQ(t.name, "Morning");
  EXPECT_EQ(t.start.day[1], 1);
  EXPECT_EQ(t.start.day[0], 1);
  EXPECT_EQ(t.start.day[2], 0);
  EXPECT_EQ(t.start.sec, 15);
  EXPECT_EQ(t.start.action, 0);  // missing: off
  EXPECT_EQ(t.start.actor, 3);
  EXPECT_EQ(t.stop.day[5], 1);
  // The stored hour is 200 narrowed to 8 bits, the same cast the comparison applies.
  EXPECT_EQ(t.stop.hour, static_cast<std::int8_t>(200));
  EXPECT_EQ(t.stop.actor, 4);
  // A disabled timer keeps the defaults: a name from its index, action 1 and actor -1.
  EXPECT_STREQ(st->timers[1].name, "Timer 1");
  EXPECT_EQ(st->timers[1].start.action, 1);  // disabled: defaults
  EXPECT_EQ(st->timers[1].start.actor, -1);
  EXPECT_EQ(st->timers[127].enabled, 1);
  EXPECT_NE(log().find("[2]Configured value /timers/max_timer is 300; larger than MAX_TIMERS, using MAX_TIMERS=128 "
                       "instead."),
            std::string::npos);
  // The count of 2 matches the enabled timers 0 and 127.
  EXPECT_EQ(log_lines().back(), "[3]Configuration data for 2 Timers read.");
}

}  // namespace
}  // namespace tessad::test
