#pragma once
// Everything the sensor daemon keeps between two passes, in one struct, so a
// step is a function of the state and a test can build one, run a step and
// look. Fixed tables sized by the suite's limits; no allocation in the loop.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>

#include "common/config_store.h"
#include "common/shm.h"
#include "common/values.h"
#include "tessad/actors.h"
#include "tessad/bus_scan.h"
#include "tessad/history.h"
#include "tessad/logical.h"
#include "tessad/matrix.h"
#include "tessad/remote_table.h"
#include "tessad/reporting.h"
#include "tessad/timers.h"

namespace tessad {

inline constexpr const char* kVersion = "1.90";
inline constexpr const char* kLogFile = "/www/reports/tessad.log";
inline constexpr const char* kLiveDbPath = "/tmp/var.s3db";

// Numeric model codes of the two controller variants with internal modules.
inline constexpr int kModelQm229 = 229;
inline constexpr int kModelQm226 = 226;

// ---- global settings --------------------------------------------------------

inline constexpr int kUnitCount = 17;  // function codes 0..16

struct Settings {
  std::uint8_t log_level = 0;  // threshold byte of the log writer
  std::int16_t log_level16 = 0;
  std::int32_t delay_between_measurements = 0;  // ms
  std::int32_t sekundenlock = 0;
  std::int32_t powersave_enabled = 0;
  std::int32_t powersave_offtime = 0;   // s
  std::int32_t powersave_boottime = 0;  // s
  std::int16_t historyinterval = 0;     // s
  char devicename[40] = "";
  char devicetype[80] = "";
  double local_air_pressure = 0.0;  // mBar
  std::int16_t svg_width = 0;
  std::int16_t svg_height = 0;
  std::int16_t svg_include_values = 0;
  std::int16_t display_update_interval = 0;
  std::int16_t display_sensorsx = 0;
  std::int16_t display_sensorsy = 0;
  std::int16_t display_width = 0;
  std::int16_t display_height = 0;
  std::uint8_t lcd_enabled = 0;
  std::int16_t lcd_delay = 0;
  char unit[kUnitCount][25] = {};
};

// ---- physical sensors ---------------------------------------------------------

struct InputChannel {
  std::int16_t mapto_sensor = -1;
  std::int16_t function = 0;
  std::int16_t mapto_math_enabled = 0;
  double add1 = 0.0;
  double multiply1 = 1.0;
  double add2 = 0.0;
  double multiply2 = 1.0;
  // The last raw reading in its three forms.
  double raw_float = korvex::VALUE_UNSET;
  std::int32_t raw_int = korvex::VALUE_UNSET_INT;
  char raw_text[80] = "-2048000.01";
};

struct OutputChannel {
  std::int16_t out_value_command = 0;
  std::int32_t out_value_int = 0;  // the commanded value the write step sends
  double out_value_float = 0.0;    // always a whole number
  char out_value_string[80] = "-2048000.01";
  std::int16_t mapfrom_actor = -1;
};

struct PhysicalSensor {
  std::int16_t enabled = 0;
  char name[40] = "";
  char comment[80] = "";
  std::int16_t chipid = 0;
  char chipname[20] = "";
  std::int16_t chipaddress = 0;
  std::int16_t channels = 0;
  std::int16_t outchannels = 0;
  std::int16_t bus = 0;
  std::int16_t group = 0;
  std::int16_t port = 0;
  std::int16_t speed = 0;
  std::int16_t priority = 0;
  std::int16_t qm217_typ = 0;
  std::array<InputChannel, korvex::MAX_CHANNELS> in{};
  std::array<OutputChannel, korvex::MAX_CHANNELS> out{};
};

// ---- timing probes --------------------------------------------------------------

// Every probe of a pass, one slot each; the live table shows them by these ids.
enum TimingProbe : int {
  kProbeOverhead1,    // -110
  kProbeReadMs,       // -290
  kProbeReadCount,    // -289
  kProbeRemoteMs,     // -270
  kProbeCopyValues,   // -220
  kProbeActorFromShm, // -210
  kProbeLogicToShm,   // -200
  kProbeMatrix,       // -260
  kProbeTimers,       // -250
  kProbeMatrixActor,  // -240
  kProbeAlerts,       // -230
  kProbeActorValues,  // -190
  kProbeLcd,          // -180
  kProbeWriteMs,      // -280
  kProbeWriteCount,   // -279
  kProbeDataFile,     // -170
  kProbeUpdSensors,   // -160
  kProbeUpdActors,    // -150
  kProbeOverhead2,    // -100
  kProbeOverall,      // -300
  kProbeCount
};

// The live-table id of each probe, by probe slot.
inline constexpr int kProbeId[kProbeCount] = {-110, -290, -289, -270, -220, -210, -200, -260, -250, -240,
                                              -230, -190, -180, -280, -279, -170, -160, -150, -100, -300};

// ---- the whole daemon ----------------------------------------------------------

struct LiveDbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using LiveDb = std::unique_ptr<sqlite3, LiveDbClose>;
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// The six attached segments; empty until attached, detached with the state.
struct Segments {
  korvex::shm::Attachment sensordata;
  korvex::shm::Attachment sensorcount;
  korvex::shm::Attachment actor_r_data;
  korvex::shm::Attachment actor_r_count;
  korvex::shm::Attachment actor_w_data;
  korvex::shm::Attachment actor_w_count;
};

// Counter snapshots of the reloadable parts, stored by each part's loader.
struct ReloadSnapshots {
  long actors = 0;
  long database = 0;
  long statusmail = 0;
  long matrix = 0;
  long timers = 0;
  long alerts = 0;
  long remote = 0;
};

// Measurement database settings (activated > 0: records are written).
struct MeasurementDb {
  std::int16_t activated = 0;
  std::int16_t fields = 0;
  std::int16_t interval = 0;  // minutes
  std::int16_t type = 0;
  char path[300] = "";
  char name[300] = "";
};

struct Sht71Phase {
  std::int16_t step = 0;
  std::int16_t phase = 0;
  std::int16_t period = 4;
};

struct LiveCache {
  std::array<double, korvex::MAX_LOGICAL_SENSORS> sensor_float{};
  std::array<std::int32_t, korvex::MAX_LOGICAL_ACTORS> actor_read{};
  std::array<std::int32_t, korvex::MAX_LOGICAL_ACTORS> actor_write{};
  std::uint32_t sensor_updates = 0;
  std::uint32_t actor_updates = 0;
};

struct State {
  korvex::store::Db config;  // /etc/korvexenv/config.s3db
  LiveDb live;               // /tmp/var.s3db
  Stmt live_sensor_update;   // prepared once; finalized before the database closes
  Segments shm;
  std::int16_t numeric_model = 0;

  // Test seam: on the simulated board the sensor power-up waits of start-up
  // may be cut short, the simulated modules need none.
  bool short_power_up = false;
  bool gpio_mapped = false;

  Settings settings;
  std::array<PhysicalSensor, korvex::MAX_SENSORS> sensors{};
  std::array<LogicalSensor, korvex::MAX_LOGICAL_SENSORS> logical{};
  std::array<Actor, korvex::MAX_LOGICAL_ACTORS> actors{};

  // Cycle.
  std::int32_t cycle_counter = 0;
  std::array<std::int32_t, kProbeCount> probe{};
  std::int16_t all_sensors_polled = 0;
  std::uint32_t last_history_time = 0;
  std::uint32_t next_history_time = 0;
  std::int32_t db_due_time = 0;
  std::int32_t cycle_time = 0;
  Sht71Phase sht71;
  ReloadSnapshots snapshots;
  MeasurementDb db;

  // History rings, slot 0 the newest; and the interval sums.
  std::array<std::array<float, korvex::MAX_HISTORY_SLOTS>, korvex::MAX_LOGICAL_SENSORS> history{};
  std::array<double, korvex::MAX_LOGICAL_SENSORS> history_sum{};
  std::int32_t history_samples = 0;

  // Polling.
  std::int16_t round_robin = 0;
  std::array<std::time_t, korvex::MAX_SENSORS> rfid_event{};

  LiveCache live_cache;
  OutputBuffers output;  // texts of the XML, SVG and history files (history.h)

  // Logical sensors, actors, matrix and timers (logical.h, actors.h, matrix.h, timers.h).
  LogicalRun logic;
  std::array<ActorRequest, korvex::MAX_LOGICAL_ACTORS> requests{};
  std::array<MatrixRule, kMaxMatrixRules> rules{};
  std::array<TimerEntry, kMaxTimers> timers{};
  RemoteTable remote;
  Reporting reporting;  // alerts, status mails, LCD (reporting.h)
  ScanState scan;        // the last bus scan (bus_scan.h)
};

}  // namespace tessad
