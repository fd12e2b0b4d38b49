// The measurement database: settings, and one record per due time.
#include "tessad/measurement_db.h"

#include <cstdio>

#include "common/clock.h"
#include "common/config_store.h"
#include "common/paths.h"
#include "common/shell.h"
#include "tessad/mail.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

// Clamps the configured field count into 0..MAX_LOGICAL_SENSORS, so a negative setting gives a
// record with only date and time.
int field_count(const State& st) {
  int n = st.db.fields;
  if (n > korvex::MAX_LOGICAL_SENSORS) n = korvex::MAX_LOGICAL_SENSORS;
  return n < 0 ? 0 : n;
}

void append_value(std::string& out, const char* fmt, double v) {
  char buf[400];  // "%4.2f" of the largest double is some 320 characters
  std::snprintf(buf, sizeof buf, fmt, v);
  out += buf;
}

// Checks for the file by opening it for reading; only a missing file is created and given the
// header.
void write_text_record(const State& st, const std::tm& t) {
  std::string file = measurement_file(st);
  if (std::FILE* probe = std::fopen(file.c_str(), "r")) {
    std::fclose(probe);
  } else {
    // A new file starts with its header; without one the record is dropped.
    korvex::UniqueFile f(std::fopen(file.c_str(), "w"));
    if (!f) return;
    std::fputs(measurement_header(field_count(st)).c_str(), f.get());
  }
  // A failed append open drops the record silently, even when the header was just written.
  korvex::UniqueFile f(std::fopen(file.c_str(), "a"));
  if (!f) return;
  std::fputs(measurement_line(st, t).c_str(), f.get());
}

}  // namespace

std::string measurement_header(int fields) {
  std::string out = "DATE;TIME";
  for (long j = 0; j < fields; ++j) out += ";SENSOR" + std::to_string(j);
  out += '\n';
  return out;
}

// tm_year counts from 1900 and tm_mon from 0, hence the offsets; values are printed with two
// decimals after the stamp, separated by ';'.
std::string measurement_line(const State& st, const std::tm& t) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d;%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::string out = stamp;
  int n = field_count(st);
  for (int j = 0; j < n; ++j) append_value(out, ";%4.2f", st.logical[static_cast<std::size_t>(j)].value_float);
  out += '\n';
  return out;
}

// Column sensorJ takes logical sensor J's value; with zero fields the text is "INSERT INTO
// measurements() VALUES ();".
std::string measurement_insert(const State& st) {
  int n = field_count(st);
  std::string out = "INSERT INTO measurements(";
  for (int j = 0; j < n; ++j) {
    if (j > 0) out += ',';
    out += "sensor" + std::to_string(j);
  }
  out += ") VALUES (";
  for (int j = 0; j < n; ++j) {
    if (j > 0) out += ',';
    append_value(out, "'%4.2f'", st.logical[static_cast<std::size_t>(j)].value_float);
  }
  out += ");";
  return out;
}

// No separator is added: path "data/" with name "m.csv" gives "data/m.csv", but path "data" gives
// "datam.csv".
std::string measurement_file(const State& st) { return korvex::rooted(std::string(st.db.path) + st.db.name); }

void load_database_settings(State& st) {
  sqlite3* db = st.config.get();
  MeasurementDb& m = st.db;
  m.activated = static_cast<std::int16_t>(lese_config_int(db, "/control/database/activated"));
  m.fields = static_cast<std::int16_t>(lese_config_int(db, "/control/database/fields"));
  m.interval = static_cast<std::int16_t>(lese_config_int(db, "/control/database/interval"));
  read_text(db, "/control/database/name", m.name);
  read_text(db, "/control/database/path", m.path);
  m.type = static_cast<std::int16_t>(lese_config_int(db, "/control/database/type"));
  st.snapshots.database = lese_config_int(db, "/control/database/reload");
}

void write_measurement_record(State& st) {
  // A type other than kDbTypeText or kDbTypeSqlite passes this check but writes nothing.
  if (st.db.activated <= 0) return;
  std::tm t = korvex::clock::local_now();
  if (st.db.type == kDbTypeText) {
    write_text_record(st, t);
  } else if (st.db.type == kDbTypeSqlite) {
    // The statement's own quotes survive inside the single-quoted argument;
    // a relative name gets "./" so that sqlite3 never takes it for an option.
    std::string file = measurement_file(st);
    if (file.empty() || file[0] != '/') file.insert(0, "./");
    korvex::shell::run("sqlite3 " + korvex::shell::quote(file) + " " + korvex::shell::quote(measurement_insert(st)));
  }
}

}  // namespace tessad
