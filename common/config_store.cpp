#include "common/config_store.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "common/board_int.h"
#include "common/paths.h"
#include "common/sql_retry.h"

namespace korvex::store {
namespace {

using sql::is_busy;
using sql::kReadRetry;

constexpr const char* kSelect = "SELECT value FROM config WHERE tag=?1;";
constexpr const char* kInsert = "INSERT INTO config (tag,value) values (?1,?2);";
constexpr const char* kUpdate = "UPDATE config SET value=?2 where tag=?1;";
constexpr const char* kDump =
    "SELECT tag, value FROM config WHERE substr(tag, 1, length(?1)) = ?1 ORDER BY tag, rowid;";

struct StmtFinalize {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// The only trace a failed access leaves: the statement as it reads in text,
// then SQLite's code and message with the attempts made.
void report(const std::string& shown, int rc, const std::string& msg, int attempts) {
  std::fprintf(stderr, "(SQL: \"%s\"\n", shown.c_str());
  std::fprintf(stderr, "SQL error #%ld: %s (nach %d Versuchen)\n", static_cast<long>(rc), msg.c_str(), attempts);
}

// The statements as their text would read with the values in place; shown in
// reports only, never executed.
std::string shown_select(const char* tag) { return std::string("SELECT value FROM config WHERE tag='") + tag + "';"; }
std::string shown_write(bool insert, const char* tag, const char* value) {
  if (insert) return std::string("INSERT INTO config (tag,value) values ('") + tag + "','" + value + "');";
  return std::string("UPDATE config SET value='") + value + "' where tag='" + tag + "';";
}

void copy_value(char* out, const unsigned char* text) {
  std::snprintf(out, kValueSize, "%s", reinterpret_cast<const char*>(text));
}

enum class Outcome { ok, busy, failed };

struct Failure {
  int rc = SQLITE_OK;
  std::string msg;
};

Outcome fail(sqlite3* db, int rc, Failure& why) {
  why.rc = rc;
  why.msg = sqlite3_errmsg(db);
  return is_busy(rc) ? Outcome::busy : Outcome::failed;
}

// One run of the SELECT. `out` (may be null) gets the last value, or "" when
// a NULL value comes first; `rows` counts every row, NULL ones included, so
// a write updates a tag whose value is NULL instead of adding a second row.
Outcome select_value(sqlite3* db, const char* tag, char* out, int& rows, Failure& why) {
  rows = 0;
  if (out != nullptr) out[0] = '\0';
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, kSelect, -1, &raw, nullptr);
  Stmt st(raw);
  if ((rc & 0xffff) != SQLITE_OK) return fail(db, rc, why);
  sqlite3_bind_text(st.get(), 1, tag, -1, SQLITE_STATIC);
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    ++rows;
    const unsigned char* text = sqlite3_column_text(st.get(), 0);
    if (text == nullptr) {
      if (out != nullptr) out[0] = '\0';
      return Outcome::ok;
    }
    if (out != nullptr) copy_value(out, text);
  }
  if (rc != SQLITE_DONE) {
    if (out != nullptr) out[0] = '\0';
    return fail(db, rc, why);
  }
  return Outcome::ok;
}

// Reads and the row count of a write wait in 25 ms steps for as long as the
// database stays busy or locked; any other failure is reported once.
bool select_retrying(sqlite3* db, const char* tag, char* out, int& rows, int* busy_waits = nullptr) {
  if (db == nullptr) {
    report(shown_select(tag), SQLITE_MISUSE, "no database connection", 0);
    if (out != nullptr) out[0] = '\0';
    return false;
  }
  Failure why;
  for (int attempts = 0;; ++attempts) {
    Outcome o = select_value(db, tag, out, rows, why);
    if (o == Outcome::ok) return true;
    if (o == Outcome::failed) {
      report(shown_select(tag), why.rc, why.msg, attempts);
      return false;
    }
    if (busy_waits != nullptr) ++*busy_waits;
    std::this_thread::sleep_for(kReadRetry);
  }
}

// The self-opening read: every attempt opens the database afresh and a busy
// attempt closes it again before the pause.
bool select_direkt(const char* tag, char* out) {
  Failure why;
  int rows = 0;
  for (int attempts = 0;; ++attempts) {
    Db db = open_config();
    if (!db) {
      report(shown_select(tag), SQLITE_CANTOPEN, "unable to open database file", attempts);
      out[0] = '\0';
      return false;
    }
    Outcome o = select_value(db.get(), tag, out, rows, why);
    if (o == Outcome::ok) return true;
    if (o == Outcome::failed) {
      report(shown_select(tag), why.rc, why.msg, attempts);
      return false;
    }
    db.reset();
    std::this_thread::sleep_for(kReadRetry);
  }
}

// The self-opening write: one connection for the row count and the write.
bool write_direkt(const char* tag, const char* value) {
  Db db = open_config();
  if (!db) {
    report(shown_select(tag), SQLITE_CANTOPEN, "unable to open database file", 0);
    return false;
  }
  return write_string(db.get(), tag, value);
}

// Runs one INSERT or UPDATE with the writer's retry; `busy_waits` (may be
// null) grows by the attempts refused as busy.
bool run_write(sqlite3* db, bool insert, const char* tag, const char* value, const sql::WriteRetry& retry,
               int* busy_waits) {
  Failure why;
  int attempts = 0;
  int rc = sql::retry_write(
      [&] {
        sqlite3_stmt* raw = nullptr;
        int r = sqlite3_prepare_v2(db, insert ? kInsert : kUpdate, -1, &raw, nullptr);
        Stmt st(raw);
        if ((r & 0xffff) == SQLITE_OK) {
          sqlite3_bind_text(st.get(), 1, tag, -1, SQLITE_STATIC);
          sqlite3_bind_text(st.get(), 2, value, -1, SQLITE_STATIC);
          r = sqlite3_step(st.get());
          if (r == SQLITE_DONE) return r;
        }
        // The message belongs to this attempt's statement; take it before
        // the statement goes.
        fail(db, r, why);
        return r;
      },
      attempts, retry);
  if (busy_waits != nullptr) *busy_waits += attempts;
  if (rc == SQLITE_DONE) return true;
  report(shown_write(insert, tag, value), why.rc, why.msg, attempts);
  return false;
}

// Runs one statement without rows (BEGIN, COMMIT, ROLLBACK); the result code.
int step_once(sqlite3* db, const char* sql, Failure& why) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Stmt st(raw);
  if ((rc & 0xffff) == SQLITE_OK) rc = sqlite3_step(st.get());
  if (rc != SQLITE_DONE) fail(db, rc, why);
  return rc;
}

// A COMMIT is refused while a reader still holds its shared lock. The
// writer keeps the write lock meanwhile and no new reader gets in, so the
// readers present finish within moments: the COMMIT is retried in 1 ms
// steps for up to one writer's pause before the attempt is given back.
int commit_holding_lock(sqlite3* db, const sql::WriteRetry& retry, Failure& why) {
  constexpr auto kStep = std::chrono::milliseconds(1);
  const auto tries = std::max<std::int64_t>(1, retry.pause / kStep);
  int rc = SQLITE_BUSY;
  for (std::int64_t i = 0; i < tries; ++i) {
    rc = step_once(db, "COMMIT;", why);
    if (!is_busy(rc)) return rc;
    std::this_thread::sleep_for(kStep);
  }
  return rc;
}

// The row count and the INSERT or UPDATE in one IMMEDIATE transaction, so
// two processes writing the same new tag cannot both see no row and both
// insert. The transaction takes the write lock first; while another process
// holds it, or readers keep the COMMIT from finishing for longer than a
// writer's pause, the whole attempt is rolled back and retried with the
// writer's pause, at most the writer's number of attempts.
bool write_atomic(sqlite3* db, const char* tag, const char* value, const sql::WriteRetry& retry, int* busy_waits) {
  // A first count outside the transaction waits out a database that is held
  // for reading as every read does, and names the write a failure report
  // shows; a write whose row count cannot be taken writes nothing.
  int rows = 0;
  if (!select_retrying(db, tag, nullptr, rows, busy_waits)) return false;
  Failure why;
  std::string shown = shown_write(rows == 0, tag, value);
  int attempts = 0;
  int rc = sql::retry_write(
      [&] {
        int r = step_once(db, "BEGIN IMMEDIATE;", why);
        if (r != SQLITE_DONE) return r;
        bool insert = false;
        Outcome o = select_value(db, tag, nullptr, rows, why);
        if (o == Outcome::ok) {
          insert = rows == 0;
          shown = shown_write(insert, tag, value);
          sqlite3_stmt* raw = nullptr;
          r = sqlite3_prepare_v2(db, insert ? kInsert : kUpdate, -1, &raw, nullptr);
          Stmt st(raw);
          if ((r & 0xffff) == SQLITE_OK) {
            sqlite3_bind_text(st.get(), 1, tag, -1, SQLITE_STATIC);
            sqlite3_bind_text(st.get(), 2, value, -1, SQLITE_STATIC);
            r = sqlite3_step(st.get());
          }
          if (r == SQLITE_DONE) {
            st.reset();
            r = commit_holding_lock(db, retry, why);
            if (r == SQLITE_DONE) return r;
          } else {
            fail(db, r, why);
          }
        } else {
          shown = shown_select(tag);
          r = why.rc;
        }
        // Nothing of this attempt stays: the next one starts from the row count.
        Failure ignored;
        if (sqlite3_get_autocommit(db) == 0) step_once(db, "ROLLBACK;", ignored);
        return r;
      },
      attempts, retry);
  if (busy_waits != nullptr) *busy_waits += attempts;
  if (rc == SQLITE_DONE) return true;
  report(shown, why.rc, why.msg, attempts);
  return false;
}

}  // namespace

Db open_existing(const char* path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(rooted(path).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return nullptr;
  return db;
}

Db open_config() { return open_existing(kConfigDbPath); }

Db create_config(const char* path) {
  std::string file = rooted(path);
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", parent.c_str(), ec.message().c_str());
    return nullptr;
  }
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s: %s\n", file.c_str(), raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return nullptr;
  }
  // Tens of thousands of tags: without the index every read is a full scan.
  if (!exec(db.get(),
            "CREATE TABLE IF NOT EXISTS config (tag TEXT, value TEXT); "
            "CREATE INDEX IF NOT EXISTS config_tag ON config (tag);",
            1)) {
    return nullptr;
  }
  return db;
}

bool read_string(sqlite3* db, const char* tag, char* out) {
  int rows = 0;
  return select_retrying(db, tag, out, rows);
}

bool write_string(sqlite3* db, const char* tag, const char* value) {
  return write_string(db, tag, value, sql::kConfigWriteRetry, nullptr);
}

bool write_string(sqlite3* db, const char* tag, const char* value, const sql::WriteRetry& retry, int* busy_waits) {
  if (db != nullptr && sqlite3_get_autocommit(db) != 0) return write_atomic(db, tag, value, retry, busy_waits);
  int rows = 0;
  // Inside the caller's transaction (a batch that began IMMEDIATE holds the
  // write lock already): the row count and the write cannot be split.
  // A write whose row count cannot be taken writes nothing.
  if (!select_retrying(db, tag, nullptr, rows, busy_waits)) return false;
  return run_write(db, rows == 0, tag, value, retry, busy_waits);
}

bool exec(sqlite3* db, const char* sql, unsigned char flag) {
  if (db == nullptr) {
    report(sql, SQLITE_MISUSE, "no database connection", 0);
    return false;
  }
  // Configuration writes keep synchronous writing; the live tables do not need it.
  std::string full = flag != 0 ? "PRAGMA count_changes = 0; " : "PRAGMA count_changes = 0; PRAGMA synchronous = 0; ";
  full += sql;
  std::string msg;
  int attempts = 0;
  int rc = korvex::sql::retry_write(
      [&] {
        char* err = nullptr;
        int r = sqlite3_exec(db, full.c_str(), nullptr, nullptr, &err);
        if (r != SQLITE_OK) msg = err != nullptr ? err : sqlite3_errstr(r);
        sqlite3_free(err);
        return r;
      },
      attempts);
  if (rc == SQLITE_OK) return true;
  report(sql, rc, msg, attempts);
  return false;
}

bool for_each(sqlite3* db, const char* prefix, const std::function<void(const char* tag, const char* value)>& f) {
  if (db == nullptr) {
    report(kDump, SQLITE_MISUSE, "no database connection", 0);
    return false;
  }
  for (;;) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, kDump, -1, &raw, nullptr);
    Stmt st(raw);
    bool delivered = false;
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st.get(), 1, prefix, -1, SQLITE_STATIC);
      while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        const unsigned char* tag = sqlite3_column_text(st.get(), 0);
        const unsigned char* value = sqlite3_column_text(st.get(), 1);
        f(tag ? reinterpret_cast<const char*>(tag) : "", value ? reinterpret_cast<const char*>(value) : "");
        delivered = true;
      }
      if (rc == SQLITE_DONE) return true;
    }
    // Busy before the first row: wait like any read; later the rows already
    // given out would come twice, so that is a failure.
    if (!is_busy(rc) || delivered) {
      report(kDump, rc, sqlite3_errmsg(db), 0);
      return false;
    }
    st.reset();
    std::this_thread::sleep_for(kReadRetry);
  }
}

}  // namespace korvex::store

using korvex::store::kValueSize;

void lese_config_string(sqlite3* db, const char* tag, char* out) { korvex::store::read_string(db, tag, out); }

double lese_config_float(sqlite3* db, const char* tag) {
  char value[kValueSize];
  korvex::store::read_string(db, tag, value);
  return std::atof(value);
}

long lese_config_int(sqlite3* db, const char* tag) {
  char value[kValueSize];
  korvex::store::read_string(db, tag, value);
  return korvex::atol32(value);
}

void schreibe_config_string(sqlite3* db, const char* tag, const char* value) {
  korvex::store::write_string(db, tag, value);
}

// Wide enough for "%4.2f" of any double, so a number is never cut.
constexpr std::size_t kNumberSize = 320;

void schreibe_config_float(sqlite3* db, const char* tag, double value) {
  char text[kNumberSize];
  std::snprintf(text, sizeof text, "%4.2f", value);
  korvex::store::write_string(db, tag, text);
}

void schreibe_config_int(sqlite3* db, const char* tag, long value) {
  char text[kNumberSize];
  std::snprintf(text, sizeof text, "%ld", value);
  korvex::store::write_string(db, tag, text);
}

void lese_config_string_direkt(const char* tag, char* out) { korvex::store::select_direkt(tag, out); }

double lese_config_float_direkt(const char* tag) {
  char value[kValueSize];
  korvex::store::select_direkt(tag, value);
  return std::atof(value);
}

long lese_config_int_direkt(const char* tag) {
  char value[kValueSize];
  korvex::store::select_direkt(tag, value);
  return korvex::atol32(value);
}

void schreibe_config_string_direkt(const char* tag, const char* value) { korvex::store::write_direkt(tag, value); }

void schreibe_config_float_direkt(const char* tag, double value) {
  char text[kNumberSize];
  std::snprintf(text, sizeof text, "%4.2f", value);
  schreibe_config_string_direkt(tag, text);
}

void schreibe_config_int_direkt(const char* tag, long value) {
  char text[kNumberSize];
  std::snprintf(text, sizeof text, "%ld", value);
  schreibe_config_string_direkt(tag, text);
}

void sql_ausfuehren(sqlite3* db, const char* sql, unsigned char flag) { korvex::store::exec(db, sql, flag); }
