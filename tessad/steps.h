#pragma once
// The steps of the measuring cycle that belong to the other concerns of the
// daemon (logical sensors, actors, matrix, timers, alerts, mail, measurement
// database, history files, remote pages, bus scan, LCD). The cycle calls them
// in its fixed order; each lives in the file named after its concern.
#include <cstdio>

#include "tessad/state.h"

namespace tessad {

// Logical sensors (logical.cpp).
void init_logical_tables(State& st);
// Resets "/control/sensors_i2c/flag_logicalsettings"; returns the number of
// configured logical sensors.
long load_logical_sensors(State& st);
// Channel values into logical sensors ("sensor_copyvalues").
void copy_values(State& st);
void zero_history_sums(State& st);
// Slot 0 of every history ring from the interval's samples.
void interval_average(State& st);

// Publishes the logical values into SHM_Sensordata and counts the
// publication in SHM_Sensorcount ("logic_copy_to_shm").
void logic_copy_to_shm(State& st);

// Actors (actors.cpp). The load stores the reload counter snapshot.
long load_actors(State& st);
void apply_boot_defaults(State& st);
void actor_copy_from_shm(State& st);
void matrix_actor_copy(State& st);
void actor_copyvalues(State& st);

// Switch matrix, timers, alerts (matrix.cpp, timers.cpp, alerts.cpp).
void load_matrix(State& st);
void run_matrix(State& st);
void init_timer_tables(State& st);
void load_timers(State& st);
void run_timers(State& st);
void load_alerts(State& st);
void run_alerts(State& st);

// Mail (mail.cpp).
void load_statusmails(State& st);
void send_boot_mail(State& st);
void check_statusmail(State& st);

// Measurement database (measurement_db.cpp).
void load_database_settings(State& st);
void write_measurement_record(State& st);

// History, XML and SVG (history.cpp).
void clear_history(State& st);
void load_history_file(State& st);
void write_data_files(State& st);
void write_history_outputs(State& st);

// Remote sensor pages (remote.cpp).
struct RemoteCounts {
  int pages = 0;          // configured pages
  int enabled_pages = 0;  // pages with enabled > 0
  int xml_sensors = 0;    // remote sensors with a target
};
RemoteCounts load_remote_pages(State& st);
void remote_poll(State& st);

// Bus scan (bus_scan.cpp): writes its report into the open file.
void run_bus_scan(State& st, std::FILE* report);

// LCD status output (lcd.cpp).
void lcd_status_output(State& st);

}  // namespace tessad
