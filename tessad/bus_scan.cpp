// The bus scan driver: the three buses in turn, recording every found device
// for the web interface, then erase, reloads, auto-add and the final counts.
// The measuring cycle is suspended meanwhile; the web interface follows the
// scan through the progress tags.
#include "tessad/bus_scan.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/config_store.h"
#include "common/log.h"
#include "common/tag.h"
#include "hw/i2c.h"
#include "tessad/actors.h"
#include "tessad/logical.h"
#include "tessad/physical.h"
#include "tessad/state.h"

namespace tessad {
namespace {

constexpr const char* kProgressText = "/control/portscan/progress_text";
constexpr const char* kProgressBus = "/control/portscan/progress_bus";
constexpr const char* kProgressGroup = "/control/portscan/progress_group";
constexpr const char* kProgressPort = "/control/portscan/progress_port";
constexpr const char* kFoundSensors = "/control/sensors_scanned/found_sensors";
// "/control/sensors_scanned/sensor<i>/..."
constexpr const char* kScanned = "/control/sensors_scanned/sensor";

constexpr int kGroups = 8;
constexpr int kPorts = 8;

void progress_idle(State& st) {
  sqlite3* db = st.config.get();
  schreibe_config_int(db, kProgressBus, -1);
  schreibe_config_int(db, kProgressGroup, -1);
  schreibe_config_int(db, kProgressPort, -1);
}

ScanPort port_at(long bus, int group, int port, long speed) {
  ScanPort w;
  w.bus = static_cast<std::uint8_t>(bus);
  w.group = static_cast<std::uint8_t>(group);
  w.port = static_cast<std::uint8_t>(port);
  w.speed = static_cast<std::int32_t>(speed);
  return w;
}

// Buses 0 and 2 have no selector: one port each.
struct OnboardBus {
  int bus;
  const char* heading;
  const char* enabled_tag;
  const char* speed_tag;
};
constexpr OnboardBus kBus0 = {0, "*****   Scanning internal Bus (Bus0 )   *****\n", "/control/portscan/scan_bus0",
                              "/control/portscan/scan_bus0_speed"};
constexpr OnboardBus kBus2 = {2, "*****   Scanning seconday internal Bus (Bus2 )   *****\n",
                              "/control/portscan/scan_bus2", "/control/portscan/scan_bus2_speed"};

void scan_onboard_bus(State& st, std::FILE* report, const OnboardBus& b) {
  scan_report(report, "%s", b.heading);
  scan_set_int(st, b.bus, kProgressBus);
  if (scan_get_int(st, b.enabled_tag) < 1) {
    scan_report(report, "(No scan of Bus %d according to user settings)\n", b.bus);
    return;
  }
  hw::i2c_bus_init(static_cast<std::uint8_t>(b.bus));
  probe_port(st, port_at(b.bus, 0, 0, scan_get_int(st, b.speed_tag)), report);
}

void scan_external_bus(State& st, std::FILE* report) {
  scan_report(report, "*****   Scanning external Bus (Bus1 )   *****\n");
  scan_set_int(st, 1, kProgressBus);
  if (scan_get_int(st, "/control/portscan/scan_bus1") < 1) {
    scan_report(report, "(No scan of Bus 1 according to user settings)\n");
    return;
  }
  const long speed = scan_get_int(st, "/control/portscan/scan_bus1_speed");
  hw::i2c_bus_init(1);
  for (int g = 0; g < kGroups; ++g) {
    scan_set_int(st, g, kProgressGroup);
    scan_report(report, "Group %d:\n", g);
    if (scan_get_int(st, korvex::tag("/control/portscan/scan_bus1/group", g)) > 0) {
      for (int p = 0; p < kPorts; ++p) {
        scan_set_int(st, p, kProgressPort);
        probe_port(st, port_at(1, g, p, speed), report);
      }
    } else {
      scan_report(report, "(No scan of Group %d according to user settings)\n", g);
    }
  }
}

void reload_logical(State& st, std::FILE* report) {
  scan_progress(st, "Reloading logical Sensor Configuration Data...");
  scan_report(report, "Re-Reading logic data... ");
  scan_report(report, "%ld logical sensors found.\n", load_logical_sensors(st));
}

void reload_physical(State& st, std::FILE* report) {
  scan_progress(st, "Reloading physical Sensor Configuration Data...");
  scan_report(report, "Re-Reading physical data... ");
  scan_report(report, "%ld physical sensors found.\n", load_physical_sensors(st));
}

// The highest slot in use plus one, for each table: the counts must cover
// every configured entry, or the next load would drop the ones above them.
long physical_cover(const State& st) {
  long n = 0;
  for (long i = 0; i < korvex::MAX_SENSORS; ++i)
    if (st.sensors[i].enabled > 0) n = i + 1;
  return n;
}
long logical_cover(const State& st) {
  long n = 0;
  for (long i = 0; i < korvex::MAX_LOGICAL_SENSORS; ++i)
    if (st.logical[i].function > 0) n = i + 1;
  return n;
}
long actor_cover(const State& st) {
  long n = 0;
  for (long i = 0; i < korvex::MAX_LOGICAL_ACTORS; ++i)
    if (st.actors[i].enabled > 0) n = i + 1;
  return n;
}

// Raises a count tag to at least `n`; a count is never lowered here.
void raise_count(State& st, const char* tag, long n) {
  sqlite3* db = st.config.get();
  long have = lese_config_int(db, tag);
  schreibe_config_int(db, tag, std::max(have, n));
}

void write_final_counts(State& st) {
  const ScanState& s = st.scan;
  raise_count(st, "/control/sensors_i2c/max_sensors", std::max(s.physical_added, physical_cover(st)));
  const long logical = std::max(s.logical_added, logical_cover(st));
  raise_count(st, "/control/sensors_logical/max_sensors", logical);
  raise_count(st, "/control/sensors_display/page0/max_sensors", logical);
  const long actors = std::max(s.actors_added, actor_cover(st));
  raise_count(st, "/control/actors/max_actors", actors);
  raise_count(st, "/control/actors_display/page0/max_actors", actors);
}

}  // namespace

ConfigBatch::ConfigBatch(State& st, std::FILE* report) : st_(st), report_(report) {}

void ConfigBatch::begin() {
  // IMMEDIATE takes the write lock at once: two deferred writers could each
  // wait for the other until their retries run out.
  if (!open_) open_ = korvex::store::exec(st_.config.get(), "BEGIN IMMEDIATE", 1);
}

bool ConfigBatch::commit() {
  if (!open_) return true;
  open_ = false;
  sqlite3* db = st_.config.get();
  if (korvex::store::exec(db, "COMMIT", 1)) return true;
  // A failed COMMIT may leave the transaction open; it is undone either way.
  if (sqlite3_get_autocommit(db) == 0) korvex::store::exec(db, "ROLLBACK", 1);
  ++st_.scan.failed_commits;
  scan_report(report_, "*** Saving the configuration failed (%s); the changes above since the last save are lost ***\n",
              sqlite3_errmsg(db));
  schreibe_logf(1, "Bus scan: saving the configuration failed (%s); changes undone.", sqlite3_errmsg(db));
  return false;
}

void scan_report(std::FILE* report, const char* fmt, ...) {
  if (report == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(report, fmt, ap);
  va_end(ap);
  std::fflush(report);
}

void scan_progress(State& st, const char* text) {
  // The text closes the batch of the stage before and is committed with it,
  // so the new stage's writes start in a batch of their own after the text
  // is visible; one sync for both.
  schreibe_config_string(st.config.get(), kProgressText, text);
  ConfigBatch* batch = st.scan.batch;
  if (batch != nullptr) {
    batch->commit();
    batch->begin();
  }
}

void scan_set_int(State& st, long value, const char* tag) { schreibe_config_int(st.config.get(), tag, value); }

void scan_set_text(State& st, const char* value, const char* tag) {
  schreibe_config_string(st.config.get(), tag, value);
}

long scan_get_int(State& st, const char* tag) { return lese_config_int(st.config.get(), tag); }

bool record_found_device(State& st, std::FILE* report, const ScanResult& r, long probe_result) {
  ScanState& s = st.scan;
  if (s.found >= kMaxScanResults) return false;
  const long i = s.found;
  scan_report(report,
              "*** FOUND %ld ***  %s at Bus%d, Group%d, Port%d, ID%d, address%d, (return Value=%ld, guess:%s, "
              "function:%d, QM217typ:%d), %d inchannels, %d outchannels\n",
              i, r.chipname, r.bus, r.group, r.port, r.chipid, r.chipaddress, probe_result, r.guess_name, r.function,
              r.qm217_typ, r.channels, r.outchannels);
  scan_set_text(st, r.chipname, korvex::tag(kScanned, i, "chipname"));
  scan_set_int(st, r.bus, korvex::tag(kScanned, i, "bus"));
  scan_set_int(st, r.group, korvex::tag(kScanned, i, "group"));
  scan_set_int(st, r.port, korvex::tag(kScanned, i, "port"));
  scan_set_int(st, r.chipid, korvex::tag(kScanned, i, "chipid"));
  scan_set_int(st, r.chipaddress, korvex::tag(kScanned, i, "chipaddress"));
  scan_set_int(st, r.speed, korvex::tag(kScanned, i, "speed"));
  scan_set_int(st, r.function, korvex::tag(kScanned, i, "function"));
  scan_set_int(st, r.channels, korvex::tag(kScanned, i, "channels"));
  scan_set_int(st, r.outchannels, korvex::tag(kScanned, i, "outchannels"));
  scan_set_text(st, r.guess_name, korvex::tag(kScanned, i, "guess_name"));
  scan_set_int(st, r.qm217_typ, korvex::tag(kScanned, i, "qm217_typ"));
  s.results[i] = r;
  s.found = i + 1;
  // The table holds 128 devices; a bus with more is not the system's.
  if (s.found == kMaxScanResults)
    scan_report(report, "(%d I2C Targets found; no further Targets are recorded)\n", kMaxScanResults);
  return true;
}

int channel_function_for_type(int qm217_typ) {
  switch (qm217_typ) {
    case 1: case 2: case 3: return 1;
    case 32: return 3;
    case 33: return 129;
    case 40: case 42: return 16;
    case 65: return 2;
    case 101: case 102: return 12;
    case 130: return 6;
    case 133: case 134: return 8;
    case 153: return 3;
    case 155: return 9;
    case 300: return 15;
    default: return 0;
  }
}

void run_bus_scan(State& st, std::FILE* report) {
  sqlite3* db = st.config.get();
  scan_progress(st, "");
  progress_idle(st);
  sql_ausfuehren(db, "DELETE FROM config WHERE tag LIKE '/control/sensors_scanned/%'", 1);
  schreibe_config_int(db, kFoundSensors, 0);
  st.scan = ScanState{};

  scan_onboard_bus(st, report, kBus0);
  scan_external_bus(st, report);
  scan_onboard_bus(st, report, kBus2);

  schreibe_config_int(db, kFoundSensors, st.scan.found);
  scan_report(report, "\n*****   Found %ld I2C Targets !   *****\n", st.scan.found);
  progress_idle(st);

  // From here on the scan works on the configuration. Each stage is one
  // batch: it begins after the stage's progress text and is committed
  // before the next one, so the web interface follows the stages and other
  // writers wait for one stage at most.
  ConfigBatch batch(st, report);
  st.scan.batch = &batch;
  batch.begin();
  if (lese_config_int(db, "/control/portscan/lobotomy_before_start") > 0)
    full_erase(st, report);
  else
    scan_report(report, "(No full erase according to user settings)\n");

  reload_logical(st, report);
  reload_physical(st, report);
  scan_report(report, "Re-Reading actor data... ");
  scan_report(report, "%ld logical actors found.\n", load_actors(st));

  auto_add_physical(st, report);
  auto_add_logical(st, report);
  auto_add_display(st, report);
  auto_add_actors(st, report);

  write_final_counts(st);
  reload_physical(st, report);
  reload_logical(st, report);
  batch.commit();
  st.scan.batch = nullptr;
  if (st.scan.failed_commits > 0)
    scan_report(report, "*** %ld save(s) of the configuration failed; the configuration is incomplete ***\n",
                st.scan.failed_commits);
  schreibe_config_int(db, "/control/sensors_i2c/flag_logicalsettings", 42);
  load_actors(st);
}

}  // namespace tessad
