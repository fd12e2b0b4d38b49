#pragma once
// The bus scan: probes the three two-way buses for known chips and modules,
// records what it finds for the web interface and can rebuild the sensor
// configuration from it (full erase, factory set-up of the internal modules,
// auto-added physical sensors, logical sensors, display entries and actors).
#include <array>
#include <cstdint>
#include <cstdio>

#include <sqlite3.h>

namespace tessad {

struct State;
class ConfigBatch;

inline constexpr int kMaxScanResults = 128;

// One found device, as written under "/control/sensors_scanned/sensor<i>/".
struct ScanResult {
  char chipname[20] = "";
  std::int16_t bus = 0;
  std::int16_t group = 0;
  std::int16_t port = 0;
  std::int16_t chipid = 0;
  std::int16_t chipaddress = 0;
  std::int16_t speed = 0;
  std::int16_t function = 0;
  std::int16_t channels = 0;
  std::int16_t outchannels = 0;
  char guess_name[25] = "";
  std::int16_t qm217_typ = 0;
};

struct ScanState {
  std::array<ScanResult, kMaxScanResults> results{};
  long found = 0;
  // What the auto-add steps of the last scan added.
  long physical_added = 0;
  long logical_added = 0;
  long actors_added = 0;
  // Commits of the scan's batches that failed; their writes were undone.
  long failed_commits = 0;
  // The batch the configuration stages write in; scan_progress commits it.
  ConfigBatch* batch = nullptr;
};

// Where a probe looks.
struct ScanPort {
  std::uint8_t bus = 0;
  std::uint8_t group = 0;
  std::uint8_t port = 0;
  std::int32_t speed = 0;
};

// The report line and the twelve tags of one found device, and its copy in
// the scan table. False (nothing recorded) once the table is full.
bool record_found_device(State& st, std::FILE* report, const ScanResult& r, long probe_result);

// Tries every probe of the table on one port; returns how many devices it
// recorded.
int probe_port(State& st, const ScanPort& where, std::FILE* report);

// The channel function an auto-added module's inputs get, by module type.
int channel_function_for_type(int qm217_typ);

// The stages after the probing (bus_scan_erase.cpp, bus_scan_add.cpp).
void full_erase(State& st, std::FILE* report);
void auto_add_physical(State& st, std::FILE* report);
void auto_add_logical(State& st, std::FILE* report);
void auto_add_display(State& st, std::FILE* report);
void auto_add_actors(State& st, std::FILE* report);

// Groups the many tag writes of a stage (or of one port's findings) into one
// transaction, so they cost one sync to disk instead of one each. It starts
// on first need and commits on commit() or when it goes out of scope. A
// failed commit rolls back, so no transaction is left open on the
// connection, and is reported in the scan report and the log and counted in
// the scan state: the report's lines about that batch did not last.
class ConfigBatch {
 public:
  ConfigBatch(State& st, std::FILE* report);
  ~ConfigBatch() { commit(); }
  ConfigBatch(const ConfigBatch&) = delete;
  ConfigBatch& operator=(const ConfigBatch&) = delete;
  void begin();
  // False when there was an open batch and its commit failed.
  bool commit();

 private:
  State& st_;
  std::FILE* report_;
  bool open_ = false;
};

// Shared by the scan's files: a report line (nothing when there is no
// report) and the progress text the web interface shows. The progress text
// ends the scan's current batch (ScanState::batch): it is committed with the
// stage before and the new stage's writes begin a batch of their own, so a
// reader sees the text as it changes, before the stage's work, and every
// stage is committed on its own.
void scan_report(std::FILE* report, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void scan_progress(State& st, const char* text);
// One tag of the configuration (paths built with korvex::tag).
void scan_set_int(State& st, long value, const char* tag);
void scan_set_text(State& st, const char* value, const char* tag);
long scan_get_int(State& st, const char* tag);

// The whole scan as the command flag asks for it; writes its report into
// the open file.
void run_bus_scan(State& st, std::FILE* report);

}  // namespace tessad
