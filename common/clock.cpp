/*
 * Serves each now() from gettimeofday, or from one stored instant once set_fake pins it; advance
 * moves that instant and clear_fake returns to the real clock.
 */
#include "common/clock.h"

namespace korvex::clock {
namespace {
bool fake_set = false;
timeval fake_tv{};
}  // namespace

timeval now_tv() {
  if (fake_set) return fake_tv;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return tv;
}

std::time_t now() { return now_tv().tv_sec; }

std::tm local_now() {
  std::time_t t = now();
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

long ms_of_day() {
  timeval tv = now_tv();
  std::tm tm{};
  localtime_r(&tv.tv_sec, &tm);
  return ((tm.tm_hour * 60L + tm.tm_min) * 60L + tm.tm_sec) * 1000L + tv.tv_usec / 1000;
}

void set_fake(std::time_t seconds, long usec) {
  fake_set = true;
  fake_tv.tv_sec = seconds;
  fake_tv.tv_usec = usec;
}

void advance(long usec) {
  // Carries whole seconds out of the microseconds: 999000 plus 2000 gives one more second and 1000
  // microseconds.
  long total = fake_tv.tv_usec + usec;
  fake_tv.tv_sec += total / 1000000;
  fake_tv.tv_usec = total % 1000000;
}

void clear_fake() { fake_set = false; }

}  // namespace korvex::clock
