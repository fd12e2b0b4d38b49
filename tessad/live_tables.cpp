/*
 * Keeps the live database that shows current values: it opens the database and rebuilds the
 * sensors and actors tables, then updates them on every pass. rebuild_live_tables drops both
 * tables and refills them, and it also resets LiveCache and the cached UPDATE statement in State.
 * For that reason it must run before the per-pass updates, which compare each value with LiveCache
 * and write only what differs. Rows with names from the configuration are inserted through bound
 * statements. Fixed rows and counters go as formatted SQL through sql_ausfuehren. Rows are found
 * by sensor_id or actor_id, so each id must exist once, which the rebuild establishes.
 */
#include "tessad/live_tables.h"

#include <cstdio>
#include <ctime>

#include "common/clock.h"
#include "common/config_store.h"
#include "common/paths.h"
#include "common/sql_retry.h"
#include "tessad/state.h"

namespace tessad {
namespace {

constexpr const char* kCreateSensors =
    "CREATE TABLE [sensors] ([id] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,[sensor_id] INTEGER NULL,"
    "[sensor_name] NVARCHAR(100) NULL,[sensor_type] INTEGER NULL,[sensor_str] NVARCHAR(100) NULL,"
    "[sensor_float] FLOAT NULL,[sensor_int] INTEGER NULL);";
constexpr const char* kCreateActors =
    "CREATE TABLE [actors] ([id] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,[actor_id] INTEGER NULL,"
    "[actor_name] NVARCHAR(100) NULL,[actor_type] INTEGER NULL,[actor_write] INTEGER NULL,"
    "[actor_read] INTEGER NULL);";

// A statement with bound texts, retried while another process holds the
// database, so names and values with quotes arrive as they are.
bool step_with_retry(sqlite3_stmt* s) {
  int busy = 0;
  bool again = false;
  // busy is passed to the retry helper by reference and is not read afterwards here.
  int rc = korvex::sql::retry_write(
      [&] {
        // A busy statement is reset before it runs again; the last one keeps
        // its message for the report.
        if (again) sqlite3_reset(s);
        // The first attempt runs without a reset; only repeats reset the statement first.
        again = true;
        return sqlite3_step(s);
      },
      busy);
  // SQLITE_ROW also counts as success, so a statement that returns rows is not reported as failed.
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  std::fprintf(stderr, "SQL error: %s\n", sqlite3_errmsg(sqlite3_db_handle(s)));
  return false;
}

// Transaction control outside sql_ausfuehren, whose synchronous pragma is
// refused inside a transaction.
bool exec_with_retry(sqlite3* db, const char* sql) {
  int busy = 0;
  int rc = korvex::sql::retry_write([&] { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }, busy);
  if (rc == SQLITE_OK) return true;
  std::fprintf(stderr, "SQL error: %s (%s)\n", sqlite3_errmsg(db), sql);
  return false;
}

// On failure it returns an empty Stmt; finalizing a null statement is a no-op in SQLite.
Stmt prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "SQL error: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(s);
    return nullptr;
  }
  return Stmt(s);
}

// SQLITE_TRANSIENT makes SQLite copy the text at bind time, so one num buffer can be reused for
// the next parameter before the step.
void bind_text(sqlite3_stmt* s, int i, const char* text) { sqlite3_bind_text(s, i, text, -1, SQLITE_TRANSIENT); }

// One row per table slot up to MAX_LOGICAL_SENSORS, configured or not, so every sensor_id the
// update pass uses exists.
void insert_logical_rows(State& st, sqlite3* db) {
  Stmt s = prepare(db,
                   "INSERT INTO sensors (sensor_id,sensor_name,sensor_type,sensor_int,sensor_float,sensor_str) "
                   "VALUES (?1,?2,?3,\"-204800000\",?4,\"-2048000.00\");");
  if (!s) return;
  char num[32];
  for (int i = 0; i < korvex::MAX_LOGICAL_SENSORS; ++i) {
    // The cache starts at the no-reading value the row holds, so the first update pass writes only
    // sensors whose value has moved from it.
    st.live_cache.sensor_float[i] = korvex::NO_READING;
    std::snprintf(num, sizeof num, "%ld", static_cast<long>(i));
    bind_text(s.get(), 1, num);
    bind_text(s.get(), 2, st.logical[i].name);
    std::snprintf(num, sizeof num, "%d", st.logical[i].function);
    bind_text(s.get(), 3, num);
    std::snprintf(num, sizeof num, "%4.2f", korvex::NO_READING);
    bind_text(s.get(), 4, num);
    // A failed row is reported and the loop goes on with the next one.
    step_with_retry(s.get());
    // Reset is needed before the statement can be bound and stepped again.
    sqlite3_reset(s.get());
  }
}

void insert_actor_rows(State& st, sqlite3* db) {
  Stmt s = prepare(db,
                   "INSERT INTO actors (actor_id,actor_name,actor_type,actor_read,actor_write) "
                   "VALUES (?1,?2,?3,\"-204800000\",\"-204800000\");");
  if (!s) return;
  char num[32];
  for (int i = 0; i < korvex::MAX_LOGICAL_ACTORS; ++i) {
    // Both cached actor columns start as unset, so the first update pass compares against that
    // marker.
    st.live_cache.actor_read[i] = korvex::LIVE_INT_UNSET;
    st.live_cache.actor_write[i] = korvex::LIVE_INT_UNSET;
    std::snprintf(num, sizeof num, "%ld", static_cast<long>(i));
    bind_text(s.get(), 1, num);
    bind_text(s.get(), 2, st.actors[i].name);
    std::snprintf(num, sizeof num, "%d", st.actors[i].type);
    bind_text(s.get(), 3, num);
    step_with_retry(s.get());
    sqlite3_reset(s.get());
  }
}

}  // namespace

LiveDb open_live_db() {
  sqlite3* db = nullptr;
  std::string path = korvex::rooted(kLiveDbPath);
  // SQLite usually hands back a handle even when opening fails, so it is closed here rather than
  // leaked.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  // The bound statements run outside sql_ausfuehren; the connection keeps
  // the same settings it would give them.
  sqlite3_exec(db, "PRAGMA synchronous = 0;", nullptr, nullptr, nullptr);
  return LiveDb(db);
}

void rebuild_live_tables(State& st) {
  sqlite3* db = st.live.get();
  if (db == nullptr) return;
  // The cached UPDATE is finalized before its table is dropped; update_sensor_values prepares a
  // new one on its next changed value.
  st.live_sensor_update.reset();
  // Dropping and recreating removes rows from an earlier run, and restarts the id column.
  sql_ausfuehren(db, "DROP TABLE [sensors];", 0);
  sql_ausfuehren(db, kCreateSensors, 0);
  insert_logical_rows(st, db);
  char sql[256];
  // Probe names are fixed constants, so they go straight into the formatted text; the row order
  // follows kProbeRows.
  for (const ProbeRow& r : kProbeRows) {
    std::snprintf(sql, sizeof sql,
                  "INSERT INTO sensors (sensor_id,sensor_name,sensor_type,sensor_int,sensor_float,sensor_str) "
                  "VALUES (\"%d\",\"%s\",\"-3\",\"-204800000\",\"-2048888.0\",\"-2048000.00\")",
                  r.id, r.name);
    sql_ausfuehren(db, sql, 0);
  }
  // Row -1 receives the cycle counter in write_timing_rows.
  sql_ausfuehren(db,
                 "INSERT INTO sensors (sensor_id,sensor_name,sensor_type,sensor_int,sensor_float,sensor_str) "
                 "VALUES (\"-1\",\"TI\",\"-2\",\"0\",\"0.0\",\"0\")",
                 0);
  // Row 2048000 is the clock row: update_sensor_values puts the time, the update count and the
  // date text into it.
  sql_ausfuehren(db,
                 "INSERT INTO sensors (sensor_name,sensor_id,sensor_type,sensor_str,sensor_float,sensor_int) "
                 "VALUES (\"Date, Time and Timestamp\",2048000,2048000,\"(reboot)\",0,0);",
                 0);
  sql_ausfuehren(db, "DROP TABLE [actors];", 0);
  sql_ausfuehren(db, kCreateActors, 0);
  insert_actor_rows(st, db);
  // The actors row -1 carries the actor pass count in actor_read.
  sql_ausfuehren(db,
                 "INSERT INTO actors (actor_id,actor_name,actor_type,actor_read,actor_write) "
                 "VALUES (\"-1\",\"TI\",\"-2\",\"-1\",\"-1\")",
                 0);
}

void update_sensor_values(State& st) {
  sqlite3* db = st.live.get();
  if (db == nullptr) return;
  ++st.live_cache.sensor_updates;
  std::tm tm = korvex::clock::local_now();
  char num[32];
  // Room for "%4.2f" of any double: the float column never gets a cut number.
  char val[320];
  bool in_transaction = false;
  for (int i = 0; i < korvex::MAX_LOGICAL_SENSORS; ++i) {
    const LogicalSensor& l = st.logical[i];
    // The comparison is exact, so any change, however small, is written.
    if (l.value_float == st.live_cache.sensor_float[i]) continue;
    // The cache takes the new value before the write, so a row whose write fails is retried only
    // once its value changes again.
    st.live_cache.sensor_float[i] = l.value_float;
    // Changed rows go in one transaction: one journal round instead of one
    // per row, which is most of the cost when many values move.
    if (!in_transaction) in_transaction = exec_with_retry(db, "BEGIN;");
    // Prepared once and kept in State across passes. If it cannot be prepared, the remaining
    // sensors of this pass are left for later passes.
    if (!st.live_sensor_update) {
      st.live_sensor_update =
          prepare(db, "UPDATE sensors SET sensor_int=?1,sensor_float=?2,sensor_str=?3 WHERE sensor_id=?4;");
      if (!st.live_sensor_update) break;
    }
    sqlite3_stmt* s = st.live_sensor_update.get();
    std::snprintf(num, sizeof num, "%ld", static_cast<long>(l.value_int));
    bind_text(s, 1, num);
    std::snprintf(val, sizeof val, "%4.2f", l.value_float);
    bind_text(s, 2, val);
    bind_text(s, 3, l.value_text);
    // sensor_id is matched as text, the same way the rows were inserted.
    std::snprintf(num, sizeof num, "%d", i);
    bind_text(s, 4, num);
    step_with_retry(s);
    sqlite3_reset(s);
  }
  char sql[256];
  // The clock row gets the Unix time, the update count as a float (for example 12 gives "12.00")
  // and the local time as "dd.mm.yyyy hh:mm:ss".
  std::snprintf(sql, sizeof sql,
                "UPDATE sensors SET sensor_int=\"%ld\", sensor_float=\"%4.2f\",sensor_str=\"%02d.%02d.%04d "
                "%02d:%02d:%02d\" WHERE sensor_id=\"2048000\";",
                static_cast<long>(korvex::clock::now()), static_cast<double>(st.live_cache.sensor_updates),
                tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (in_transaction) {
    // A commit that never got its lock must not leave the next cycles
    // inside an open transaction.
    if (!exec_with_retry(db, "COMMIT;")) exec_with_retry(db, "ROLLBACK;");
  }
  // The clock row is written after the commit, outside the transaction.
  sql_ausfuehren(db, sql, 0);
}

void update_actor_values(State& st) {
  sqlite3* db = st.live.get();
  if (db == nullptr) return;
  ++st.live_cache.actor_updates;
  char sql[160];
  // A missing shared-memory mapping skips its column; the other column and the counter row are
  // still written.
  if (st.shm.actor_r_data) {
    const korvex::shm::SensorValueRecord* r = st.shm.actor_r_data.records();
    for (int i = 0; i < korvex::MAX_LOGICAL_ACTORS; ++i) {
      std::int32_t v = r[i].value_int;
      // Only values that differ from the last one written produce an UPDATE.
      if (v == st.live_cache.actor_read[i]) continue;
      st.live_cache.actor_read[i] = v;
      std::snprintf(sql, sizeof sql, "UPDATE actors SET actor_read=\"%ld\" WHERE actor_id=\"%d\";",
                    static_cast<long>(v), i);
      sql_ausfuehren(db, sql, 0);
    }
  }
  if (st.shm.actor_w_data) {
    const korvex::shm::SensorValueRecord* w = st.shm.actor_w_data.records();
    for (int i = 0; i < korvex::MAX_LOGICAL_ACTORS; ++i) {
      std::int32_t v = w[i].value_int;
      if (v == st.live_cache.actor_write[i]) continue;
      st.live_cache.actor_write[i] = v;
      std::snprintf(sql, sizeof sql, "UPDATE actors SET actor_write=\"%ld\" WHERE actor_id=\"%d\";",
                    static_cast<long>(v), i);
      sql_ausfuehren(db, sql, 0);
    }
  }
  std::snprintf(sql, sizeof sql, "UPDATE actors SET actor_read=\"%ld\" WHERE actor_id=\"-1\";",
                static_cast<long>(st.live_cache.actor_updates));
  sql_ausfuehren(db, sql, 0);
}

void write_timing_rows(State& st) {
  sqlite3* db = st.live.get();
  if (db == nullptr) return;
  char sql[192];
  // Row -1 holds the cycle counter in all three columns.
  long c = st.cycle_counter;
  std::snprintf(sql, sizeof sql,
                "UPDATE sensors SET sensor_int=\"%ld\", sensor_float=\"%ld\", sensor_str=\"%ld\" WHERE "
                "sensor_id=\"-1\";",
                c, c, c);
  sql_ausfuehren(db, sql, 0);
  auto write_row = [&](const ProbeRow& r) {
    const long v = st.probe[r.probe];
    std::snprintf(sql, sizeof sql,
                  "UPDATE sensors SET sensor_int=\"%ld\", sensor_float=\"%ld\",sensor_str=\"%ld\" WHERE "
                  "sensor_id=\"%d\";",
                  v, v, v, r.id);
    sql_ausfuehren(db, sql, 0);
  };
  // In row order, the overall time last.
  for (const ProbeRow& r : kProbeRows)
    if (r.probe != kProbeOverall) write_row(r);
  // Indexing by kProbeOverall works because row i is probe i, which the static_assert in the
  // header enforces.
  write_row(kProbeRows[kProbeOverall]);
}

}  // namespace tessad
