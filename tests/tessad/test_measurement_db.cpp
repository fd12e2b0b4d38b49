// The measurement database: text file with header, rows through the real
// sqlite3 program, the record interval in the cycle, and the types that
// write nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "common/clock.h"
#include "tessad/cycle.h"
#include "tessad/measurement_db.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// The clock is frozen at a time built from broken-down local fields. tm_year counts from 1900 and
// tm_mon from 0, and tm_isdst -1 lets mktime choose daylight saving, so the DATE and TIME columns
// reproduce these fields in any time zone.
class MeasurementDbTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 12;
    t.tm_hour = 8;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    korvex::clock::set_fake(std::mktime(&t));
    // Logical 0 and 1 give the values 21.50 and 22.00 in the rows.
    st->logical[0].value_float = 21.5;
    st->logical[1].value_float = 22.0;
  }
  // Without clear_fake, later tests would see the frozen clock.
  void TearDown() override {
    korvex::clock::clear_fake();
    TessadTest::TearDown();
  }

  // Writes the settings keys and reloads them. A second call in one test replaces the first: type
  // 0 writes a text file, type 1 an sqlite3 table, and other types nothing.
  void configure(long type, long fields, long interval, const char* name) {
    set("/control/database/activated", 1);
    set("/control/database/type", type);
    set("/control/database/fields", fields);
    set("/control/database/interval", interval);
    set_text("/control/database/path", "/tmp/");
    set_text("/control/database/name", name);
    load_database_settings(*st);
  }

  // Every row of the table measurements, columns joined by '|'.
  std::string rows(const std::string& file) {
    // Reads with the sqlite library; each row's columns are joined by '|', NULL values become
    // "NULL" and each row ends in a newline. A failed open yields an empty string.
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(root.path("/tmp/" + file).c_str(), &db) == SQLITE_OK) {
      sqlite3_exec(
          db, "SELECT * FROM measurements;",
          [](void* p, int n, char** v, char**) {
            auto* o = static_cast<std::string*>(p);
            for (int i = 0; i < n; ++i) *o += std::string(i ? "|" : "") + (v[i] ? v[i] : "NULL");
            *o += "\n";
            return 0;
          },
          &out, nullptr);
    }
    sqlite3_close(db);
    return out;
  }
  // The record writer only inserts, so the table must exist before the first write. An ASSERT
  // failure here returns only from this helper.
  void make_table(const std::string& file, const char* columns) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(root.path("/tmp/" + file).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, (std::string("CREATE TABLE measurements(") + columns + ");").c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
};

TEST_F(MeasurementDbTest, TextFileStartsWithItsHeader) {
  // Three fields give SENSOR0..SENSOR2. The header is written only when the file is new, and
  // logical 2, never set, appears as -2048000.01.
  configure(0, 3, 10, "messung.csv");
  write_measurement_record(*st);
  // 60'000'000 moves the clock by one minute, as the second TIME column shows.
  korvex::clock::advance(60'000'000);
  st->logical[0].value_float = 21.75;
  write_measurement_record(*st);
  EXPECT_EQ(root.read("/tmp/messung.csv"),
            "DATE;TIME;SENSOR0;SENSOR1;SENSOR2\n"
            "2026-12-12;08:05:09;21.50;22.00;-2048000.01\n"
            "2026-12-12;08:06:09;21.75;22.00;-2048000.01\n");

  // A changed field count leaves the existing header alone.
  configure(0, 1, 10, "messung.csv");
  write_measurement_record(*st);
  EXPECT_NE(root.read("/tmp/messung.csv").find("SENSOR2\n"), std::string::npos);
  EXPECT_NE(root.read("/tmp/messung.csv").find("\n2026-12-12;08:06:09;21.75\n"), std::string::npos);
}

TEST_F(MeasurementDbTest, SqliteRowThroughTheRealProgram) {
  configure(1, 2, 10, "mess.db");
  // Column names are sensor0, sensor1 and so on, and values are quoted text with two decimals.
  // Later, -3.126 arrives as -3.13.
  EXPECT_EQ(measurement_insert(*st), "INSERT INTO measurements(sensor0,sensor1) VALUES ('21.50','22.00');");
  make_table("mess.db", "sensor0, sensor1");
  write_measurement_record(*st);
  st->logical[1].value_float = -3.126;
  write_measurement_record(*st);
  EXPECT_EQ(rows("mess.db"), "21.50|22.00\n21.50|-3.13\n");
}

// A name with spaces, quotes and a semicolon must reach sqlite3 as one argument. The row then
// lands in the file of exactly that name, and the file the embedded touch command would create
// never appears.
TEST_F(MeasurementDbTest, DatabaseNameIsOneLiteralArgument) {
  const std::string name = "m e'ss\"; touch pwned; .db";
  configure(1, 1, 10, name.c_str());
  make_table(name, "sensor0");
  write_measurement_record(*st);
  EXPECT_EQ(rows(name), "21.50\n");
  EXPECT_FALSE(root.exists("/tmp/pwned"));
}

TEST_F(MeasurementDbTest, NothingWrittenForOtherTypesOrWhenOff) {
  // Type 2 writes no file at all.
  configure(2, 2, 10, "typ2.csv");
  write_measurement_record(*st);
  EXPECT_FALSE(root.exists("/tmp/typ2.csv"));

  configure(0, 2, 10, "aus.csv");
  set("/control/database/activated", 0);
  load_database_settings(*st);
  write_measurement_record(*st);
  EXPECT_FALSE(root.exists("/tmp/aus.csv"));
}

TEST_F(MeasurementDbTest, FieldsAreBoundedByTheSensorTable) {
  // 500 fields are bounded to the 128-entry sensor table, so the header equals
  // measurement_header(128) and no SENSOR128 column appears.
  configure(0, 500, 10, "viele.csv");
  std::string header = measurement_header(128);
  write_measurement_record(*st);
  std::string file = root.read("/tmp/viele.csv");
  EXPECT_EQ(file.substr(0, header.size()), header);
  EXPECT_EQ(file.find("SENSOR128"), std::string::npos);
}

// Through the cycle: the first pass writes (due time = start), interval 0
// writes in every pass, interval 1 once a minute.
TEST_F(MeasurementDbTest, IntervalInTheCycle) {
  // Each pass advances 20 seconds, so three passes span 40 seconds. Interval 0 writes each pass;
  // interval 1 writes at the due time and is next due only after a minute.
  for (long interval : {0L, 1L}) {
    std::string name = "int" + std::to_string(interval) + ".csv";
    configure(0, 1, interval, name.c_str());
    // Setting the due time to now makes the first pass write.
    st->db_due_time = static_cast<std::int32_t>(korvex::clock::now());
    for (int pass = 0; pass < 3; ++pass) {
      // Reload::none means the pass asked for no reload of the configuration.
      ASSERT_EQ(run_pass(*st), Reload::none);
      korvex::clock::advance(20'000'000);
    }
    std::string file = root.read("/tmp/" + name);
    // One line is subtracted for the header.
    long records = std::count(file.begin(), file.end(), '\n') - 1;
    EXPECT_EQ(records, interval == 0 ? 3 : 1) << file;
  }
}

}  // namespace
}  // namespace tessad::test
