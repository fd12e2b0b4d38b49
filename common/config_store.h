#pragma once
// The configuration store: tag/value pairs in the table config of
// /etc/korvexenv/config.s3db, shared by the web interface, the daemons and
// the tools. Every access survives a database that another process holds
// locked: reads retry their prepare every 25 ms, writes retry every 66 ms
// for at most 76 attempts.
//
// Tags and values are bound as statement parameters, so any text (quotes
// included) is stored and read back exactly.
#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "common/sql_retry.h"

namespace korvex::store {

inline constexpr const char* kConfigDbPath = "/etc/korvexenv/config.s3db";
// A value read is at most 299 characters (the callers' 300-byte buffers).
inline constexpr std::size_t kValueSize = 300;

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;

// Opens an existing database (the path is rooted); null when it cannot be
// opened or does not exist. Never creates a file.
Db open_existing(const char* path);
// Opens the configuration database, rooted; null when missing.
Db open_config();

// Creates the database file and its directories when missing, and the config
// table with its index on tag when missing; an existing database keeps its
// rows. Null (with a message on standard error) when it cannot be created.
Db create_config(const char* path = kConfigDbPath);

// The forms below tell the caller whether the access worked; the
// lese_config_* / schreibe_config_* functions further down are built on them
// and drop the answer. Failures are reported on standard error in two lines
// either way.
bool read_string(sqlite3* db, const char* tag, char* out /* kValueSize bytes */);
bool write_string(sqlite3* db, const char* tag, const char* value);

// The same write with its own retry (sql::kStressWriteRetry for the write
// stress tool); `busy_waits` (may be null) counts the pauses it took, those
// of the row count included.
bool write_string(sqlite3* db, const char* tag, const char* value, const sql::WriteRetry& retry, int* busy_waits);
bool exec(sqlite3* db, const char* sql, unsigned char flag);

// Calls back with every row whose tag starts with prefix ("" for all), sorted
// by tag; a NULL value comes as "". False when the table cannot be read.
bool for_each(sqlite3* db, const char* prefix, const std::function<void(const char* tag, const char* value)>& f);

}  // namespace korvex::store

// Reads: an absent tag or a NULL value gives "" / 0 / 0.0. Numbers convert as
// atol / atof; integers are 32-bit as on the board.
void lese_config_string(sqlite3* db, const char* tag, char* out /* kValueSize bytes */);
double lese_config_float(sqlite3* db, const char* tag);
long lese_config_int(sqlite3* db, const char* tag);

// Writes: insert when the tag has no row, update otherwise. The row count
// and the write form one IMMEDIATE transaction (unless the caller has one
// open), so writers in several processes never give a tag a second row.
// Floats are stored "%4.2f", integers "%ld".
void schreibe_config_string(sqlite3* db, const char* tag, const char* value);
void schreibe_config_float(sqlite3* db, const char* tag, double value);
void schreibe_config_int(sqlite3* db, const char* tag, long value);

// The same through a connection of their own to /etc/korvexenv/config.s3db.
void lese_config_string_direkt(const char* tag, char* out /* kValueSize bytes */);
double lese_config_float_direkt(const char* tag);
long lese_config_int_direkt(const char* tag);
void schreibe_config_string_direkt(const char* tag, const char* value);
void schreibe_config_float_direkt(const char* tag, double value);
void schreibe_config_int_direkt(const char* tag, long value);

// Executes SQL with the busy/locked retry; flag 0 adds "PRAGMA synchronous = 0"
// (live database), non-zero keeps synchronous writes (configuration).
// A failure is reported on standard error and not returned.
void sql_ausfuehren(sqlite3* db, const char* sql, unsigned char flag);
