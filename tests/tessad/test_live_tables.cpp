// The live tables: their rows after a rebuild, the per-cycle updates of
// changed values only, the timing rows, and names with quotes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/clock.h"
#include "tessad/actors.h"
#include "tessad/live_tables.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// Records the statements the live connection runs.
struct Trace {
  std::vector<std::string> statements;
  static int callback(unsigned, void* self, void* stmt, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    static_cast<Trace*>(self)->statements.emplace_back(sql ? sql : "");
    return 0;
  }
  void attach(sqlite3* db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, callback, this); }
  int count(const char* prefix) const {
    int n = 0;
    for (const auto& s : statements) n += s.rfind(prefix, 0) == 0;
    return n;
  }
};

class TessadLiveTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    load_actors(*st);
    korvex::clock::set_fake(1700000000);
  }
  void TearDown() override {
    korvex::clock::clear_fake();
    TessadTest::TearDown();
  }
  void cycle() {
    update_sensor_values(*st);
    update_actor_values(*st);
    write_timing_rows(*st);
  }
};

TEST_F(TessadLiveTest, RebuildCreatesEveryRowWithItsTypes) {
  std::snprintf(st->logical[3].name, sizeof st->logical[3].name, "%s", "Temp \"out\"'s; DROP TABLE sensors;--");
  st->logical[3].function = 1;
  std::snprintf(st->actors[2].name, sizeof st->actors[2].name, "%s", "Pump \"2\"");
  st->actors[2].type = 7;
  rebuild_live_tables(*st);
  rebuild_live_tables(*st);  // the second drops what the first made

  EXPECT_EQ(live("SELECT count(*) FROM sensors"), "150");
  EXPECT_EQ(live("SELECT count(*) FROM actors"), "129");
  EXPECT_EQ(live("SELECT sensor_name FROM sensors WHERE sensor_id=3"), "Temp \"out\"'s; DROP TABLE sensors;--");
  EXPECT_EQ(live("SELECT sensor_type FROM sensors WHERE sensor_id=3"), "1");
  EXPECT_EQ(live("SELECT sensor_name FROM sensors WHERE sensor_id=4"), "(unused)");
  EXPECT_EQ(live("SELECT typeof(sensor_id)||typeof(sensor_type)||typeof(sensor_int)||typeof(sensor_float)||"
                 "typeof(sensor_str) FROM sensors WHERE sensor_id=0"),
            "integerintegerintegerrealtext");
  EXPECT_EQ(live("SELECT sensor_int||' '||sensor_float||' '||sensor_str FROM sensors WHERE sensor_id=0"),
            "-204800000 -2048000.0 -2048000.00");
  EXPECT_EQ(live("SELECT sensor_type||' '||sensor_float||' '||sensor_name FROM sensors WHERE sensor_id=-150"),
            "-3 -2048888.0 update_actorvalues ms");
  EXPECT_EQ(live("SELECT sensor_id FROM sensors WHERE id=129"), "-300");  // timing rows follow the sensors
  EXPECT_EQ(live("SELECT sensor_id FROM sensors WHERE id=148"), "-100");
  EXPECT_EQ(live("SELECT sensor_name||' '||sensor_type||' '||sensor_str FROM sensors WHERE sensor_id=-1"), "TI -2 0");
  EXPECT_EQ(live("SELECT sensor_name||'|'||sensor_type||'|'||sensor_str||'|'||typeof(sensor_id) FROM sensors "
                 "WHERE id=150"),
            "Date, Time and Timestamp|2048000|(reboot)|integer");
  EXPECT_EQ(live("SELECT actor_name||' '||actor_type||' '||actor_read FROM actors WHERE actor_id=2"),
            "Pump \"2\" 7 -204800000");
  EXPECT_EQ(live("SELECT actor_name FROM actors WHERE actor_id=127"), "Actor 127");
  EXPECT_EQ(live("SELECT actor_name||actor_type||actor_read||actor_write FROM actors WHERE actor_id=-1"),
            "TI-2-1-1");
}

TEST_F(TessadLiveTest, AnUnchangedInstallationWritesOnlyTheFixedRows) {
  rebuild_live_tables(*st);
  cycle();  // actor records differ from the rebuilt rows once
  Trace trace;
  trace.attach(st->live.get());
  cycle();
  cycle();
  // Per cycle: clock row, actor counter row, counter row and 20 timing rows.
  EXPECT_EQ(trace.count("UPDATE"), 2 * 23);
  EXPECT_EQ(trace.count("UPDATE sensors SET sensor_int=?"), 0);
  EXPECT_EQ(live("SELECT actor_read||' '||actor_write FROM actors WHERE actor_id=-1"), "3 -1");
  EXPECT_EQ(live("SELECT sensor_float FROM sensors WHERE sensor_id=2048000"), "3.0");
  EXPECT_EQ(live("SELECT sensor_int FROM sensors WHERE sensor_id=2048000"), "1700000000");
}

// Every probe shows in the row of its own id and name, and a pass writes the
// timing rows in table order with the overall time last.
TEST_F(TessadLiveTest, EveryProbeIsWrittenToItsOwnRowTheOverallTimeLast) {
  rebuild_live_tables(*st);
  for (int p = 0; p < kProbeCount; ++p) st->probe[p] = 1000 + p;
  Trace trace;
  trace.attach(st->live.get());
  write_timing_rows(*st);
  std::vector<std::string> written;
  for (const auto& sql : trace.statements) {
    const auto at = sql.find("sensor_id=\"");
    if (sql.rfind("UPDATE sensors", 0) == 0 && at != std::string::npos) written.push_back(sql.substr(at + 11));
  }
  ASSERT_EQ(written.size(), 1u + kProbeCount);  // the counter row, then the probes
  EXPECT_EQ(written.back(), "-300\";");
  for (const ProbeRow& r : kProbeRows) {
    SCOPED_TRACE(r.name);
    const std::string where = " FROM sensors WHERE sensor_id=" + std::to_string(r.id);
    EXPECT_EQ(live("SELECT sensor_name" + where), r.name);
    EXPECT_EQ(live("SELECT sensor_int" + where), std::to_string(1000 + r.probe));
  }
  EXPECT_EQ(live("SELECT sensor_int FROM sensors WHERE sensor_name='Timers ms'"),
            std::to_string(1000 + kProbeTimers));
}

TEST_F(TessadLiveTest, ChangedValuesAreWrittenOnce) {
  rebuild_live_tables(*st);
  LogicalSensor& l = st->logical[7];
  l.value_float = 21.456;
  l.value_int = 2145;
  std::snprintf(l.value_text, sizeof l.value_text, "%s", "21.46 \"warm\"");
  st->shm.actor_w_data.records()[5].value_int = 1;
  st->cycle_counter = 42;
  st->probe[kProbeReadMs] = 17;
  cycle();
  EXPECT_EQ(live("SELECT sensor_int||'|'||sensor_float||'|'||sensor_str FROM sensors WHERE sensor_id=7"),
            "2145|21.46|21.46 \"warm\"");
  EXPECT_EQ(live("SELECT actor_write FROM actors WHERE actor_id=5"), "1");
  EXPECT_EQ(live("SELECT sensor_int||' '||sensor_float||' '||sensor_str FROM sensors WHERE sensor_id=-1"),
            "42 42.0 42");
  EXPECT_EQ(live("SELECT sensor_int FROM sensors WHERE sensor_id=-290"), "17");

  // Only the text changed: not written. The float changed: written.
  Trace trace;
  trace.attach(st->live.get());
  std::snprintf(l.value_text, sizeof l.value_text, "%s", "other");
  cycle();
  EXPECT_EQ(trace.count("UPDATE sensors SET sensor_int=?"), 0);
  l.value_float = 22.0;
  cycle();
  EXPECT_EQ(trace.count("UPDATE sensors SET sensor_int=?"), 1);
  EXPECT_EQ(live("SELECT sensor_str FROM sensors WHERE sensor_id=7"), "other");

  // After a rebuild every row with a value is written again.
  rebuild_live_tables(*st);
  cycle();
  EXPECT_EQ(live("SELECT sensor_float FROM sensors WHERE sensor_id=7"), "22.0");
}

// The float column gets every value whole, however many digits "%4.2f"
// gives it; a number cut to a buffer would be another number.
TEST_F(TessadLiveTest, LargeValuesReachTheFloatColumnWhole) {
  rebuild_live_tables(*st);
  st->logical[7].value_float = 1e40;
  st->logical[8].value_float = -1e300;
  cycle();
  EXPECT_EQ(live("SELECT sensor_float = 1e40 FROM sensors WHERE sensor_id=7"), "1");
  EXPECT_EQ(live("SELECT sensor_float = -1e300 FROM sensors WHERE sensor_id=8"), "1");
}

}  // namespace
}  // namespace tessad::test
