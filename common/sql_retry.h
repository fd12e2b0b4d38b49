#pragma once
// Waiting out another process that holds an SQLite database: the web
// interface, the daemons and the tools share their databases with nothing
// but SQLite's file locks, so every access retries while it is refused as
// busy or locked.
#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace korvex::sql {

// Reads wait in these steps for as long as the database stays busy.
inline constexpr auto kReadRetry = std::chrono::milliseconds(25);
// Writes wait in these steps, for at most kMaxWriteAttempts attempts (about
// five seconds), and are then given up.
inline constexpr auto kWriteRetry = std::chrono::milliseconds(66);
inline constexpr int kMaxWriteAttempts = 76;

// A writer's patience: the pause after each busy attempt and the attempts
// before the write is given up. The configuration writers use the two
// above; the write stress tool (dbstress) waits 33.333 ms, 51 times.
struct WriteRetry {
  std::chrono::microseconds pause;
  int max_attempts;
};
inline constexpr WriteRetry kConfigWriteRetry{kWriteRetry, kMaxWriteAttempts};
inline constexpr WriteRetry kStressWriteRetry{std::chrono::microseconds(33333), 51};

// Busy or locked, extended codes included.
inline bool is_busy(int rc) {
  rc &= 0xff;
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Runs `attempt` (which returns an SQLite result code) until it returns
// anything but busy or locked, waiting retry.pause after each busy attempt;
// after retry.max_attempts busy attempts the last code is returned. `busy`
// tells how many attempts were refused as busy, for the failure report.
template <class Attempt>
int retry_write(Attempt&& attempt, int& busy, const WriteRetry& retry = kConfigWriteRetry) {
  for (busy = 0;;) {
    int rc = attempt();
    if (!is_busy(rc)) return rc;
    std::this_thread::sleep_for(retry.pause);
    if (++busy >= retry.max_attempts) return rc;
  }
}

}  // namespace korvex::sql
