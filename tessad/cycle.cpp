/*
 * Runs the sensor daemon's start-up and its repeated measuring pass. start_up opens the log and
 * configuration, attaches the shared-memory segments, maps the GPIO with the sensor supply off,
 * loads every configuration part, then powers the modules up and initialises the buses. Each
 * run_pass first walks kReloadChecks; the first check that fires reloads one part and ends the
 * pass. Otherwise measuring_part runs the read, copy, switching and write steps, each timed into
 * st.probe, then the history interval and the database record. pace then sleeps, or power-cycles
 * the modules, before the next pass.
 */
#include "tessad/cycle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "board_select/board_select.h"
#include "common/clock.h"
#include "common/config_store.h"
#include "common/log.h"
#include "common/paths.h"
#include "hw/gpio.h"
#include "hw/i2c.h"
#include "hw/pcf8574.h"
#include "tessad/actors.h"
#include "tessad/alerts.h"
#include "tessad/bus_scan.h"
#include "tessad/factory.h"
#include "tessad/history.h"
#include "tessad/lcd.h"
#include "tessad/live_tables.h"
#include "tessad/logical.h"
#include "tessad/mail.h"
#include "tessad/matrix.h"
#include "tessad/measurement_db.h"
#include "tessad/physical.h"
#include "tessad/polling.h"
#include "tessad/remote.h"
#include "tessad/settings.h"
#include "tessad/state.h"
#include "tessad/timers.h"
#include "tessad/xml_export.h"

namespace tessad {
namespace {

// The sensor modules' supply is switched by line 22 of port B.
constexpr std::uint8_t kPowerPort = hw::PIO_B;
constexpr std::uint8_t kPowerPin = 22;

constexpr const char* kFlagCommand = "/control/sensors_i2c/flag_command";
// Opened through korvex::rooted, so the file lands under the daemon's root directory.
constexpr const char* kPortscanLog = "/www/reports/portscan.log";

// Outputs changed in the pass reach the simulated board's state file before
// the daemon sleeps, not only with its next bus access.
// Counted in 64 bits: a power-save time in seconds times 1000 overflows a
// 32-bit long, and its microseconds a useconds_t after 71 minutes.
void sleep_ms(std::int64_t ms) {
  hw::gpio_flush_outputs();
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Runs a step and stores its duration in its probe.
template <typename F>
void timed(State& st, TimingProbe p, F&& step) {
  // The subtraction is done unsigned, so a duration stays right across the wrap of now_ms: a start
  // of 0xFFFFFF00 and an end of 0x64 give 0x164, which is 356 ms.
  std::int32_t t = now_ms();
  step();
  st.probe[p] = static_cast<std::int32_t>(static_cast<std::uint32_t>(now_ms()) - static_cast<std::uint32_t>(t));
}

std::int32_t since(std::int32_t t) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(now_ms()) - static_cast<std::uint32_t>(t));
}

// The bus LED on the internal expander: on at the start of a measuring
// part, off at its end (outputs active low).
void indicator(State& st, bool on) {
  // The model number picks which internal expander carries the LED; other models have none and
  // nothing is written.
  if (st.numeric_model == kModelQm229) {
    hw::pcf8574a_set_bit(1, on ? 1 : 0);
  } else if (st.numeric_model == kModelQm226) {
    constexpr hw::Target kLeds{.bus = 0, .grp = 0, .port = 0, .speed = 5, .address = 3};
    int old = hw::s_pcf8574_read(kLeds);
    // A failed read gives no port byte to modify; writing its low bits back
    // would switch all LEDs of that expander.
    if (old < 0) return;
    hw::s_pcf8574_write(kLeds, hw::pcf8574_with_bit(old, 0, on ? 1 : 0));
  }
}

void advance_sht71_phase(State& st) {
  Sht71Phase& s = st.sht71;
  // step counts passes and phase toggles between 0 and 1 once per period passes. With period 3,
  // passes set step to 1 and 2, the third resets it to 0 and flips the phase.
  if (++s.step >= s.period) {
    s.step = 0;
    if (++s.phase > 1) s.phase = 0;
  }
}

void history_block(State& st) {
  auto now = static_cast<std::uint32_t>(korvex::clock::now());
  // Compared as unsigned seconds; next_history_time advances by exactly one interval each time
  // this passes.
  if (now < st.next_history_time) return;
  schreibe_logf(4, "Timestamp %ld >= next timestamp (%ld)", static_cast<long>(now),
                static_cast<long>(st.next_history_time));
  // One interval per pass, so a late daemon catches up over the next passes.
  st.last_history_time = st.next_history_time;
  st.next_history_time = st.next_history_time + static_cast<std::uint32_t>(st.settings.historyinterval);
  for (auto& ring : st.history) {
    // Every ring shifts one slot older, dropping its oldest entry, and slot 0 is marked empty for
    // the interval that just ended.
    std::memmove(&ring[1], &ring[0], (ring.size() - 1) * sizeof ring[0]);
    ring[0] = korvex::HISTORY_EMPTY;
  }
  interval_average(st);
  write_history_outputs(st);
}

}  // namespace

int wait_past_second(std::time_t noted) {
  int sleeps = 0;
  // do-while, so at least one 50 ms sleep happens even when the noted second has already passed:
  // noted 100 with the clock at 101 returns 1.
  do {
    sleep_ms(50);
    ++sleeps;
  } while (korvex::clock::now() == noted);
  return sleeps;
}

namespace {

void pace(State& st, std::time_t noted_second) {
  const Settings& s = st.settings;
  // In power-save mode the modules are switched off for offtime seconds, then given boottime
  // seconds to start, and delay_between_measurements is not used.
  if (s.powersave_enabled != 0) {
    sensor_power(st, false);
    sleep_ms(std::int64_t{s.powersave_offtime} * 1000);
    sensor_power(st, true);
    sleep_ms(std::int64_t{s.powersave_boottime} * 1000);
  } else {
    sleep_ms(s.delay_between_measurements);
  }
  // noted is the second the pass began, so with the lock on the next pass starts in a later
  // second.
  if (s.sekundenlock != 0) {
    wait_past_second(noted_second);
  }
}

// "flag_command" 1 runs the bus scan with its report in portscan.log; any
// value from 1 up is reset, so a 2 is acknowledged without a scan.
void bus_scan_command(State& st, long flag) {
  sqlite3* db = st.config.get();
  // Only flag 1 scans; progress_active holds 1 while the scan runs and -1 once it has ended.
  if (flag == 1) {
    if (std::FILE* report = std::fopen(korvex::rooted(kPortscanLog).c_str(), "w")) {
      schreibe_config_int(db, "/control/portscan/progress_active", flag);
      run_bus_scan(st, report);
      schreibe_config_int(db, "/control/portscan/progress_active", -1);
      std::fputs("Port Scan finished.\n", report);
      std::fclose(report);
    } else {
      schreibe_logf(2, "*** ERROR: Could not open file \"%s\" for write", kPortscanLog);
    }
  }
  // Reset in every case, including a report file that failed to open, so a failed request does not
  // repeat each pass.
  schreibe_config_int(db, kFlagCommand, 0);
}

}  // namespace

std::int32_t now_ms() {
  timeval tv = korvex::clock::now_tv();
  // Wraps at 2^32 ms: tv_sec 5 and tv_usec 250999 give 5250.
  std::uint32_t ms = static_cast<std::uint32_t>(tv.tv_sec) * 1000u + static_cast<std::uint32_t>(tv.tv_usec / 1000);
  return static_cast<std::int32_t>(ms);
}

void sensor_power(State& st, bool on) {
  // Before start_up maps the GPIO, gpio_mapped is false and the power line is left alone.
  if (st.gpio_mapped) hw::gpio_write(kPowerPort, kPowerPin, on ? 1 : 0);
}

bool attach_segments(State& st) {
  using korvex::shm::Segment;
  struct Slot {
    Segment seg;
    korvex::shm::Attachment* into;
  } slots[] = {{Segment::Sensordata, &st.shm.sensordata},     {Segment::Sensorcount, &st.shm.sensorcount},
               {Segment::Actor_r_data, &st.shm.actor_r_data}, {Segment::Actor_r_count, &st.shm.actor_r_count},
               {Segment::Actor_w_data, &st.shm.actor_w_data}, {Segment::Actor_w_count, &st.shm.actor_w_count}};
  for (const Slot& s : slots) {
    *s.into = korvex::shm::attach(s.seg);
    // The first failure stops the loop; segments attached before it stay stored in st.shm.
    if (!*s.into) {
      std::fflush(stdout);
      return false;
    }
    // A four-byte segment is taken as a counter and starts at zero.
    if (s.into->size() == 4) korvex::shm::set_counter(*s.into, 0);
  }
  return true;
}

void load_configuration(State& st) {
  sqlite3* db = st.config.get();
  // A scan request left over from before the start is cleared, so it does not run in the first
  // pass.
  schreibe_config_int(db, kFlagCommand, 0);
  load_global_settings(st);
  load_remote_pages(st);

  // Set after the global settings are loaded, so the start line below is filtered by the
  // configured level.
  korvex::log::set_threshold(st.settings.log_level);
  char line[128];
  std::snprintf(line, sizeof line, "----------   tessad V %s started (debuglevel=%d)   ----------", kVersion,
                st.settings.log_level);
  schreibe_log(1, line);
  std::printf("%s\n", line);
  std::fflush(stdout);

  init_channel_tables(st);
  init_logical_tables(st);
  logic_copy_to_shm(st);
  init_timer_tables(st);

  load_physical_sensors(st);
  load_logical_sensors(st);
  load_actors(st);
  apply_boot_defaults(st);

  load_matrix(st);
  load_timers(st);
  load_alerts(st);
  load_database_settings(st);
  load_statusmails(st);

  clear_history(st);
  load_history_file(st);
  auto now = static_cast<std::uint32_t>(korvex::clock::now());
  // History timing restarts from the load time; the first history interval closes one
  // historyinterval later.
  st.last_history_time = now;
  st.next_history_time = now + static_cast<std::uint32_t>(st.settings.historyinterval);

  rebuild_live_tables(st);
  st.sht71 = Sht71Phase{};
}

bool start_up(State& st) {
  // Set first, so that even a failed attach leaves its line in the log.
  korvex::log::setup(kLogFile, 1, korvex::log::Form::with_console);
  ::mkdir(korvex::rooted("/tmp/svg").c_str(), 0777);
  ::mkdir(korvex::rooted("/tmp/xml").c_str(), 0777);
  st.config = korvex::store::open_config();
  // The daemon reads each tag once per load; a small page cache keeps it
  // within the board's memory, the file pages stay in the system's cache.
  if (st.config) sqlite3_exec(st.config.get(), "PRAGMA cache_size = -256;", nullptr, nullptr, nullptr);
  st.live = open_live_db();
  st.numeric_model = static_cast<std::int16_t>(lese_config_int(st.config.get(), "/sys/hardware/numeric_model"));

  // A failed attach ends start-up at once, through terminate, before any GPIO or bus access.
  if (!attach_segments(st)) {
    terminate(st);
    return false;
  }
  zero_history_sums(st);

  // The power pin is made an output and driven off before the configuration loads, so the modules
  // start from off.
  board_select::map_gpio();
  st.gpio_mapped = true;
  hw::gpio_make_output(kPowerPort, kPowerPin);
  sensor_power(st, false);

  load_configuration(st);

  // The modules need their power-up time; the simulated ones do not.
  sleep_ms(st.short_power_up ? 0 : 3000);
  sensor_power(st, true);
  sleep_ms(st.short_power_up ? 0 : 3000);
  // Bus initialisation follows power-on and its wait, so the chips are supplied when the lines
  // start driving.
  hw::i2c_bus_init(0);
  hw::bus1_pins_init(1);
  // The secondary internal bus carries sensors too; left uninitialised its
  // lines never drive and every chip there reads as missing.
  hw::i2c_bus_init(2);

  send_boot_mail(st);
  st.cycle_time = 0;
  // Due at once: the first measuring part finds now >= db_due_time and writes a record.
  st.db_due_time = static_cast<std::int32_t>(korvex::clock::now());
  return true;
}

void terminate(State& st) {
  schreibe_log(1, "----------   tessad terminated   ----------");
  sensor_power(st, false);
  // Handles are released in reverse order of opening, the configuration store last.
  st.live_sensor_update.reset();
  st.live.reset();
  st.config.reset();
}

// Rows follow the order of Reload, so the row index plus one is the part's enum value.
const std::array<ReloadCheck, 11> kReloadChecks = {{
    {Reload::logical, "/control/sensors_i2c/flag_logicalsettings", nullptr,
     [](State& st, long) {
       schreibe_log(1, "Re-loading logical sensor data.");
       load_logical_sensors(st);
       rebuild_live_tables(st);
     }},
    {Reload::actors, "/control/actors/reload_counter", &ReloadSnapshots::actors,
     [](State& st, long) {
       schreibe_log(1, "Re-loading actor mapping data.");
       load_actors(st);
     }},
    {Reload::database, "/control/database/reload", &ReloadSnapshots::database,
     [](State& st, long) {
       load_database_settings(st);
       schreibe_logf(1, "Reloaded database data. enabled=%d", st.db.activated);
       if (st.db.activated > 0) {
         schreibe_logf(2, "db_fields=%d, db_interval=%d, db_type=%d", st.db.fields, st.db.interval, st.db.type);
         schreibe_logf(2, "db_path=\"%s\", db_name=\"%s\"", st.db.path, st.db.name);
       }
     }},
    {Reload::statusmail, "/statusmail/reload", &ReloadSnapshots::statusmail,
     [](State& st, long) {
       schreibe_log(1, "Re-loading Statusmail data.");
       load_statusmails(st);
     }},
    {Reload::physical, "/control/sensors_i2c/flag_sensorsettings", nullptr,
     [](State& st, long) {
       schreibe_log(1, "Re-loading physical sensor data.");
       load_physical_sensors(st);
     }},
    {Reload::global, "/control/tessad/flag_globalsettings", nullptr,
     [](State& st, long) {
       schreibe_log(1, "Re-loading global demon configuration data.");
       load_global_settings(st);
     }},
    {Reload::matrix, "/control/matrix/reload_counter", &ReloadSnapshots::matrix,
     [](State& st, long) {
       schreibe_log(1, "Re-loading Switch Matrix configuration data.");
       load_matrix(st);
     }},
    {Reload::timers, "/timers/reload_timer", &ReloadSnapshots::timers,
     [](State& st, long) {
       schreibe_log(1, "Re-loading Timer configuration data.");
       load_timers(st);
     }},
    {Reload::alerts, "/alerts/reload_alert", &ReloadSnapshots::alerts,
     [](State& st, long) {
       schreibe_log(1, "Re-loading Alert configuration data.");
       load_alerts(st);
     }},
    {Reload::remote, "/control/sensors_remote/reload_counter", &ReloadSnapshots::remote,
     [](State& st, long) {
       schreibe_log(1, "Re-loading Remote Sensor (XML) configuration data.");
       load_remote_pages(st);
     }},
    // The flag's value is the scan command.
    {Reload::bus_scan, kFlagCommand, nullptr, [](State& st, long flag) { bus_scan_command(st, flag); }},
}};

Reload reload_checks(State& st) {
  sqlite3* db = st.config.get();
  for (const ReloadCheck& check : kReloadChecks) {
    const long value = lese_config_int(db, check.tag);
    // A flag fires at 1 or more; a counter fires on any difference from its snapshot. The reload
    // has to clear the flag or store a new snapshot, or the same check fires again next pass.
    const bool fired = check.snapshot == nullptr ? value >= 1 : value != st.snapshots.*check.snapshot;
    if (!fired) continue;
    // Only the first firing check runs; later pending ones wait for following passes.
    check.reload(st, value);
    return check.part;
  }
  return Reload::none;
}

void measuring_part(State& st, std::int32_t pass_start) {
  indicator(st, true);
  advance_sht71_phase(st);

  std::int32_t t0 = now_ms();
  // Counts the time from the pass start, the reload checks included, to the start of measuring.
  st.probe[kProbeOverhead1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(t0) -
                                                        static_cast<std::uint32_t>(pass_start));
  timed(st, kProbeReadMs, [&] { st.probe[kProbeReadCount] = read_step(st); });
  timed(st, kProbeRemoteMs, [&] { remote_poll(st); });
  timed(st, kProbeCopyValues, [&] { copy_values(st); });
  timed(st, kProbeActorFromShm, [&] { actor_copy_from_shm(st); });
  timed(st, kProbeLogicToShm, [&] { logic_copy_to_shm(st); });
  // Switching waits until every sensor, the slow ones too, has a reading.
  if (st.all_sensors_polled > 0) {
    timed(st, kProbeMatrix, [&] { run_matrix(st); });
    timed(st, kProbeTimers, [&] { run_timers(st); });
    timed(st, kProbeMatrixActor, [&] { matrix_actor_copy(st); });
    timed(st, kProbeAlerts, [&] { run_alerts(st); });
  } else {
    // Zeroed so that the timing rows do not show durations from an earlier pass while switching is
    // held back.
    st.probe[kProbeMatrix] = st.probe[kProbeTimers] = st.probe[kProbeMatrixActor] = st.probe[kProbeAlerts] = 0;
  }
  timed(st, kProbeActorValues, [&] { actor_copyvalues(st); });
  timed(st, kProbeLcd, [&] { lcd_status_output(st); });
  timed(st, kProbeWriteMs, [&] { st.probe[kProbeWriteCount] = write_step(st); });
  timed(st, kProbeDataFile, [&] { write_data_files(st); });
  timed(st, kProbeUpdSensors, [&] { update_sensor_values(st); });
  timed(st, kProbeUpdActors, [&] { update_actor_values(st); });
  std::int32_t t1 = now_ms();

  history_block(st);

  // Covers history_block and anything else between the last timed step and here.
  st.probe[kProbeOverhead2] = since(t1);
  st.probe[kProbeOverall] = since(t0);
  write_timing_rows(st);
  indicator(st, false);

  auto now = static_cast<std::int32_t>(korvex::clock::now());
  st.cycle_time = now;
  if (now >= st.db_due_time) {
    // db.interval counts minutes: with interval 5 and now 1000 the next record is due at 1300.
    st.db_due_time = now + st.db.interval * 60;
    write_measurement_record(st);
  }
  check_statusmail(st);
}

Reload run_pass(State& st) {
  // The second is noted only when the lock is on; pace ignores it otherwise.
  std::time_t noted = st.settings.sekundenlock != 0 ? korvex::clock::now() : 0;
  std::int32_t pass_start = now_ms();
  ++st.cycle_counter;
  // A reload skips both measuring and pacing, so the next pass starts without a wait.
  if (const Reload fired = reload_checks(st); fired != Reload::none) return fired;
  measuring_part(st, pass_start);
  pace(st, noted);
  return Reload::none;
}

}  // namespace tessad
