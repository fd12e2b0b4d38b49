#pragma once
// Everything the sensor daemon keeps between two passes, in one struct, so a
// step is a function of the state and a test can build one, run a step and
// look. Fixed tables sized by the suite's limits; no allocation in the loop.
#include <array>
#include <cstdint>
#include <ctime>

#include "common/config_store.h"
#include "common/shm.h"
#include "common/values.h"
#include "tessad/actors.h"
#include "tessad/bus_scan.h"
#include "tessad/history.h"
#include "tessad/live_tables.h"
#include "tessad/logical.h"
#include "tessad/matrix.h"
#include "tessad/measurement_db.h"
#include "tessad/physical.h"
#include "tessad/polling.h"
#include "tessad/remote.h"
#include "tessad/reporting.h"
#include "tessad/settings.h"
#include "tessad/timers.h"

namespace tessad {

inline constexpr const char* kVersion = "1.90";
inline constexpr const char* kLogFile = "/www/reports/tessad.log";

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
