#pragma once
// The live database "/tmp/var.s3db" for the web interface: one row per
// logical sensor, per actor, per timing probe, and a clock row. Rebuilt at
// start and after each logical reload; per cycle only changed values are
// written.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>

#include "common/values.h"

namespace tessad {

struct State;

inline constexpr const char* kLiveDbPath = "/tmp/var.s3db";

struct LiveDbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using LiveDb = std::unique_ptr<sqlite3, LiveDbClose>;
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// The values last written, so a pass writes only what changed.
struct LiveCache {
  std::array<double, korvex::MAX_LOGICAL_SENSORS> sensor_float{};
  std::array<std::int32_t, korvex::MAX_LOGICAL_ACTORS> actor_read{};
  std::array<std::int32_t, korvex::MAX_LOGICAL_ACTORS> actor_write{};
  std::uint32_t sensor_updates = 0;
  std::uint32_t actor_updates = 0;
};

// The timing probes of a pass, one slot each in State::probe.
enum TimingProbe : int {
  kProbeOverall,
  kProbeReadMs,
  kProbeReadCount,
  kProbeWriteMs,
  kProbeWriteCount,
  kProbeRemoteMs,
  kProbeMatrix,
  kProbeTimers,
  kProbeMatrixActor,
  kProbeAlerts,
  kProbeCopyValues,
  kProbeActorFromShm,
  kProbeLogicToShm,
  kProbeActorValues,
  kProbeLcd,
  kProbeDataFile,
  kProbeUpdSensors,
  kProbeUpdActors,
  kProbeOverhead1,
  kProbeOverhead2,
  kProbeCount
};

// A probe's row in the live table: sensor_id and sensor_name.
struct ProbeRow {
  TimingProbe probe;
  int id;
  const char* name;
};

// Row i describes probe i; the rows are inserted in this order (ascending
// id), and every pass writes them in it with the overall time last.
inline constexpr std::array<ProbeRow, kProbeCount> kProbeRows = {{
    {kProbeOverall, -300, "Overall Sensor Time ms"},
    {kProbeReadMs, -290, "Sensor Poll read ms"},
    {kProbeReadCount, -289, "Sensor Poll read sensors"},
    {kProbeWriteMs, -280, "Sensor Poll write ms"},
    {kProbeWriteCount, -279, "Sensor Poll write sensors"},
    {kProbeRemoteMs, -270, "Remote Poll ms"},
    {kProbeMatrix, -260, "Schaltmatrix ms"},
    {kProbeTimers, -250, "Timers ms"},
    {kProbeMatrixActor, -240, "matrix_actor_copy ms"},
    {kProbeAlerts, -230, "Alerts ms"},
    {kProbeCopyValues, -220, "sensor_copyvalues ms"},
    {kProbeActorFromShm, -210, "actor_copy_from_shm ms"},
    {kProbeLogicToShm, -200, "logic_copy_to_shm ms"},
    {kProbeActorValues, -190, "actor_copyvalues ms"},
    {kProbeLcd, -180, "LCD ms"},
    {kProbeDataFile, -170, "write data file ms"},
    {kProbeUpdSensors, -160, "update_sensorvalues ms"},
    {kProbeUpdActors, -150, "update_actorvalues ms"},
    {kProbeOverhead1, -110, "Sensor Data Overhead 1 ms"},
    {kProbeOverhead2, -100, "Sensor Data Overhead 2 ms"},
}};

constexpr bool probe_rows_in_order() {
  for (int i = 0; i < kProbeCount; ++i) {
    if (kProbeRows[i].probe != i) return false;
    if (i > 0 && kProbeRows[i].id <= kProbeRows[i - 1].id) return false;
  }
  return true;
}
static_assert(probe_rows_in_order(), "row i must be probe i, ids ascending");

// Opens (creating when missing) the live database; null when it cannot.
LiveDb open_live_db();

void rebuild_live_tables(State& st);
void update_sensor_values(State& st);
void update_actor_values(State& st);
void write_timing_rows(State& st);

}  // namespace tessad
