#pragma once
// The measurement database: one record of the first logical sensors every
// so many minutes, into a text file or, through the sqlite3 program, into
// the table measurements.
#include <cstdint>
#include <ctime>
#include <string>

namespace tessad {

struct State;

inline constexpr int kDbTypeText = 0;
inline constexpr int kDbTypeSqlite = 1;

// The settings (activated > 0: records are written).
struct MeasurementDb {
  std::int16_t activated = 0;
  std::int16_t fields = 0;
  std::int16_t interval = 0;  // minutes
  std::int16_t type = 0;
  char path[300] = "";
  char name[300] = "";
};

void load_database_settings(State& st);
// Appends one record now.
void write_measurement_record(State& st);

// The pieces of a record, kept apart from the file and shell work.
std::string measurement_header(int fields);                       // "DATE;TIME;SENSOR0...\n"
std::string measurement_line(const State& st, const std::tm& t);  // "2026-...;21.50;...\n"
std::string measurement_insert(const State& st);                  // "INSERT INTO measurements(...) ...;"
// path and name joined as configured, under the controller root.
std::string measurement_file(const State& st);

}  // namespace tessad
