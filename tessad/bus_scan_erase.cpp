// The full erase before a scan's auto-add: actors, display pages, links of
// the powerline and Plugwise slaves, logical and physical sensors, then the
// factory configuration of the modules built into the controller.
#include <algorithm>
#include <cstdio>

#include "common/config_store.h"
#include "common/values.h"
#include "tessad/bus_scan.h"
#include "tessad/factory.h"
#include "tessad/physical.h"
#include "tessad/state.h"

namespace tessad {
namespace {

// Fewer actors than this are never reset, whatever max_actors says.
constexpr long kMinErasedActors = 10;
// Page and entry counts come from the store; they bound loops here and are
// cut to what the display tables can hold.
constexpr long kMaxPages = 128;
constexpr long kMaxPageEntries = 256;
// Page 0 keeps room for every found device and a few more.
constexpr long kSpareEntries = 5;

long bounded(long n, long limit) { return std::clamp(n, 0L, limit); }

void erase_actors(State& st, std::FILE* report) {
  scan_progress(st, "Erasing Data...<BR>(logical Sensors)");
  scan_report(report,
              "***** Full Erasure of Sensor Data, Link information and display configuration started   *****\n");
  scan_report(report, "Deleting logical Actors...\n");
  const long n = bounded(std::max(scan_get_int(st, "/control/actors/max_actors"), kMinErasedActors),
                         korvex::MAX_LOGICAL_ACTORS);
  char name[40];
  for (long a = 0; a < n; ++a) {
    std::snprintf(name, sizeof name, "Actor %ld", a);
    scan_set_text(st, name, "/control/actors/actor%ld/name", a);
    scan_set_text(st, "", "/control/actors/actor%ld/comment", a);
    scan_set_int(st, 1, "/control/actors/actor%ld/type", a);
    scan_set_int(st, 0, "/control/actors/actor%ld/enabled", a);
    scan_set_int(st, 0, "/control/actors/actor%ld/bootdefault", a);
    scan_set_int(st, -1, "/control/actors/actor%ld/mapto_sensor", a);
    scan_set_int(st, -1, "/control/actors/actor%ld/wattmapto_sensor", a);
  }
  scan_set_int(st, 0, "/control/actors/max_actors");
}

void erase_actor_pages(State& st, std::FILE* report) {
  scan_progress(st, "Erasing Data...<BR>(Actor Display Pages)");
  scan_report(report, "Deleting Actor Display Pages...\n");
  const long pages = bounded(scan_get_int(st, "/control/actors_display/max_pages"), kMaxPages);
  char text[64];
  for (long p = 0; p < pages; ++p) {
    long entries = bounded(scan_get_int(st, "/control/actors_display/page%ld/max_actors", p), kMaxPageEntries);
    if (p == 0) entries = std::max(entries, st.scan.found + kSpareEntries);
    scan_set_int(st, 0, "/control/actors_display/page%ld/max_actors", p);
    scan_set_int(st, p == 0 ? 1 : 0, "/control/actors_display/page%ld/enabled", p);
    scan_set_int(st, 0, "/control/actors_display/page%ld/appearance", p);
    std::snprintf(text, sizeof text, "show_actors.php?nr=%ld", p);
    scan_set_text(st, text, "/control/actors_display/page%ld/link_title", p);
    std::snprintf(text, sizeof text, "Actors %ld", p);
    scan_set_text(st, text, "/control/actors_display/page%ld/page_headline", p);
    scan_set_int(st, 3, "/control/sensors_display/page%ld/actorsx", p);
    scan_set_int(st, 2, "/control/sensors_display/page%ld/actorsy", p);
    for (long e = 0; e < entries; ++e) scan_set_int(st, -1, "/control/actors_display/page%ld/actor%ld", p, e);
  }
}

void unlink_slaves(State& st, std::FILE* report) {
  scan_report(report, "Un-linking Powerline and Plugwise Slaves...\n");
  sqlite3* db = st.config.get();
  sql_ausfuehren(db, "UPDATE config SET value='-1' WHERE tag LIKE '/control/powerline/slave%/mapfrom_actor'", 1);
  sql_ausfuehren(db, "UPDATE config SET value='-1' WHERE tag LIKE '/control/plugwise/slave%/mapfrom_actor'", 1);
}

void erase_logical(State& st, std::FILE* report) {
  scan_report(report, "Deleting logical Sensors...\n");
  sql_ausfuehren(st.config.get(), "DELETE FROM config WHERE tag LIKE '/control/sensors_logical/%'", 1);
  scan_set_int(st, 0, "/control/sensors_logical/max_sensors");
}

void erase_sensor_pages(State& st, std::FILE* report) {
  scan_progress(st, "Erasing Data...<BR>(Sensor Display Pages)");
  scan_report(report, "Deleting Sensor Display Pages...\n");
  const long pages = bounded(scan_get_int(st, "/control/sensors_display/max_pages"), kMaxPages);
  char text[64];
  for (long p = 0; p < pages; ++p) {
    long entries = bounded(scan_get_int(st, "/control/sensors_display/page%ld/max_sensors", p), kMaxPageEntries);
    if (p == 0 && entries < st.scan.found + kSpareEntries) {
      entries = st.scan.found + kSpareEntries;
      scan_set_int(st, entries, "/control/sensors_display/page%ld/max_sensors", p);
    }
    scan_set_int(st, p == 0 ? 1 : 0, "/control/sensors_display/page%ld/enabled", p);
    scan_set_int(st, 0, "/control/sensors_display/page%ld/appearance", p);
    std::snprintf(text, sizeof text, "show_sensors.php?nr=%ld", p);
    scan_set_text(st, text, "/control/sensors_display/page%ld/link_title", p);
    std::snprintf(text, sizeof text, "Sensors %ld", p);
    scan_set_text(st, text, "/control/sensors_display/page%ld/page_headline", p);
    scan_set_int(st, 3, "/control/sensors_display/page%ld/sensorsx", p);
    scan_set_int(st, 2, "/control/sensors_display/page%ld/sensorsy", p);
    scan_set_int(st, 250, "/control/sensors_display/page%ld/width_pixels", p);
    scan_set_int(st, 250, "/control/sensors_display/page%ld/height_pixels", p);
    scan_set_int(st, 2, "/control/sensors_display/page%ld/update_interval_numerical", p);
    scan_set_int(st, 30, "/control/sensors_display/page%ld/update_interval_graphical", p);
    for (long e = 0; e < entries; ++e) scan_set_int(st, -1, "/control/sensors_display/page%ld/sensor%ld", p, e);
  }
}

void erase_physical(State& st, std::FILE* report) {
  scan_progress(st, "Erasing Data...<BR>(physical Sensors)");
  scan_report(report, "Deleting physical Sensors...\n");
  sql_ausfuehren(st.config.get(), "DELETE FROM config WHERE tag LIKE '/control/sensors_i2c/%'", 1);
  scan_set_int(st, 0, "/control/sensors_i2c/max_sensors");
}

}  // namespace

void full_erase(State& st, std::FILE* report) {
  erase_actors(st, report);
  erase_actor_pages(st, report);
  unlink_slaves(st, report);
  erase_logical(st, report);
  erase_sensor_pages(st, report);
  erase_physical(st, report);
  scan_progress(st, "Erasing Data...<BR>(auto-add internal Sensors)");
  scan_report(report, "*** autom. Add von internen Sensoren ***\n");
  write_factory_configuration(st.config.get(), st.numeric_model);
}

}  // namespace tessad
