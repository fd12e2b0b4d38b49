// The full erase before a scan's auto-add: actors, display pages, links of
// the powerline and Plugwise slaves, logical and physical sensors, then the
// factory configuration of the modules built into the controller.
#include <algorithm>
#include <cstdio>

#include "common/config_store.h"
#include "common/tag.h"
#include "common/values.h"
#include "tessad/bus_scan.h"
#include "tessad/factory.h"
#include "tessad/physical.h"
#include "tessad/state.h"

namespace tessad {
namespace {

// Families of the tags written here ("<family><index>/<leaf>").
constexpr const char* kActor = "/control/actors/actor";
constexpr const char* kActorPage = "/control/actors_display/page";
constexpr const char* kSensorPage = "/control/sensors_display/page";

// Fewer actors than this are never reset, whatever max_actors says.
constexpr long kMinErasedActors = 10;
// Page and entry counts come from the store; they bound loops here and are
// cut to what the display tables can hold.
constexpr long kMaxPages = 128;
constexpr long kMaxPageEntries = 256;
// Page 0 keeps room for every found device and a few more.
constexpr long kSpareEntries = 5;

// Clamps a stored count into 0..limit. A negative count gives 0, and the loop using it then does
// nothing.
long bounded(long n, long limit) { return std::clamp(n, 0L, limit); }

// Resets each actor's tags instead of deleting them: named "Actor <a>", empty comment, type 1,
// disabled and unmapped. The count is max_actors raised to at least kMinErasedActors and cut to
// korvex::MAX_LOGICAL_ACTORS, so a stored 4 still resets slots 0..9 when that limit allows ten.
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
    scan_set_text(st, name, korvex::tag(kActor, a, "name"));
    scan_set_text(st, "", korvex::tag(kActor, a, "comment"));
    scan_set_int(st, 1, korvex::tag(kActor, a, "type"));
    scan_set_int(st, 0, korvex::tag(kActor, a, "enabled"));
    scan_set_int(st, 0, korvex::tag(kActor, a, "bootdefault"));
    scan_set_int(st, -1, korvex::tag(kActor, a, "mapto_sensor"));
    scan_set_int(st, -1, korvex::tag(kActor, a, "wattmapto_sensor"));
  }
  // Zeroed only after the loop, which needed the stored value for its count.
  scan_set_int(st, 0, "/control/actors/max_actors");
}

// Every page up to the stored max_pages is reset, and only page 0 stays enabled. Page 0 clears at
// least found + kSpareEntries entries: 12 found devices clear entries 0..16, even when its stored
// count was lower. Each page's stored count is then written as 0.
void erase_actor_pages(State& st, std::FILE* report) {
  scan_progress(st, "Erasing Data...<BR>(Actor Display Pages)");
  scan_report(report, "Deleting Actor Display Pages...\n");
  const long pages = bounded(scan_get_int(st, "/control/actors_display/max_pages"), kMaxPages);
  char text[64];
  for (long p = 0; p < pages; ++p) {
    long entries = bounded(scan_get_int(st, korvex::tag(kActorPage, p, "max_actors")), kMaxPageEntries);
    if (p == 0) entries = std::max(entries, st.scan.found + kSpareEntries);
    scan_set_int(st, 0, korvex::tag(kActorPage, p, "max_actors"));
    scan_set_int(st, p == 0 ? 1 : 0, korvex::tag(kActorPage, p, "enabled"));
    scan_set_int(st, 0, korvex::tag(kActorPage, p, "appearance"));
    std::snprintf(text, sizeof text, "show_actors.php?nr=%ld", p);
    scan_set_text(st, text, korvex::tag(kActorPage, p, "link_title"));
    std::snprintf(text, sizeof text, "Actors %ld", p);
    scan_set_text(st, text, korvex::tag(kActorPage, p, "page_headline"));
    scan_set_int(st, 3, korvex::tag(kSensorPage, p, "actorsx"));
    scan_set_int(st, 2, korvex::tag(kSensorPage, p, "actorsy"));
    for (long e = 0; e < entries; ++e) scan_set_int(st, -1, korvex::tag(kActorPage, p, "actor", e));
  }
}

// Each UPDATE sets mapfrom_actor to -1 for every slave index of its family at once, through the %
// wildcard in the LIKE pattern.
void unlink_slaves(State& st, std::FILE* report) {
  scan_report(report, "Un-linking Powerline and Plugwise Slaves...\n");
  sqlite3* db = st.config.get();
  sql_ausfuehren(db, "UPDATE config SET value='-1' WHERE tag LIKE '/control/powerline/slave%/mapfrom_actor'", 1);
  sql_ausfuehren(db, "UPDATE config SET value='-1' WHERE tag LIKE '/control/plugwise/slave%/mapfrom_actor'", 1);
}

void erase_logical(State& st, std::FILE* report) {
  scan_report(report, "Deleting logical Sensors...\n");
  // Drops every tag under the logical sensor family. max_sensors is then written back as 0, so the
  // count exists again after the delete.
  sql_ausfuehren(st.config.get(), "DELETE FROM config WHERE tag LIKE '/control/sensors_logical/%'", 1);
  scan_set_int(st, 0, "/control/sensors_logical/max_sensors");
}

// Like the actor pages, but page 0's stored max_sensors is raised to found + kSpareEntries when
// lower, and kept otherwise. The stored count then matches the number of entries cleared. Other
// pages keep their stored counts.
void erase_sensor_pages(State& st, std::FILE* report) {
  scan_progress(st, "Erasing Data...<BR>(Sensor Display Pages)");
  scan_report(report, "Deleting Sensor Display Pages...\n");
  const long pages = bounded(scan_get_int(st, "/control/sensors_display/max_pages"), kMaxPages);
  char text[64];
  for (long p = 0; p < pages; ++p) {
    long entries = bounded(scan_get_int(st, korvex::tag(kSensorPage, p, "max_sensors")), kMaxPageEntries);
    if (p == 0 && entries < st.scan.found + kSpareEntries) {
      entries = st.scan.found + kSpareEntries;
      scan_set_int(st, entries, korvex::tag(kSensorPage, p, "max_sensors"));
    }
    scan_set_int(st, p == 0 ? 1 : 0, korvex::tag(kSensorPage, p, "enabled"));
    scan_set_int(st, 0, korvex::tag(kSensorPage, p, "appearance"));
    std::snprintf(text, sizeof text, "show_sensors.php?nr=%ld", p);
    scan_set_text(st, text, korvex::tag(kSensorPage, p, "link_title"));
    std::snprintf(text, sizeof text, "Sensors %ld", p);
    scan_set_text(st, text, korvex::tag(kSensorPage, p, "page_headline"));
    scan_set_int(st, 3, korvex::tag(kSensorPage, p, "sensorsx"));
    scan_set_int(st, 2, korvex::tag(kSensorPage, p, "sensorsy"));
    scan_set_int(st, 250, korvex::tag(kSensorPage, p, "width_pixels"));
    scan_set_int(st, 250, korvex::tag(kSensorPage, p, "height_pixels"));
    scan_set_int(st, 2, korvex::tag(kSensorPage, p, "update_interval_numerical"));
    scan_set_int(st, 30, korvex::tag(kSensorPage, p, "update_interval_graphical"));
    for (long e = 0; e < entries; ++e) scan_set_int(st, -1, korvex::tag(kSensorPage, p, "sensor", e));
  }
}

void erase_physical(State& st, std::FILE* report) {
  scan_progress(st, "Erasing Data...<BR>(physical Sensors)");
  scan_report(report, "Deleting physical Sensors...\n");
  sql_ausfuehren(st.config.get(), "DELETE FROM config WHERE tag LIKE '/control/sensors_i2c/%'", 1);
  scan_set_int(st, 0, "/control/sensors_i2c/max_sensors");
}

}  // namespace

// Runs the erasures in this order and ends with the factory configuration. Progress text is set
// only in erase_actors, erase_actor_pages, erase_sensor_pages and erase_physical. Because of that,
// unlink_slaves and erase_logical write in the batch of the step before them.
void full_erase(State& st, std::FILE* report) {
  erase_actors(st, report);
  erase_actor_pages(st, report);
  unlink_slaves(st, report);
  erase_logical(st, report);
  erase_sensor_pages(st, report);
  erase_physical(st, report);
  scan_progress(st, "Erasing Data...<BR>(auto-add internal Sensors)");
  scan_report(report, "*** autom. Add von internen Sensoren ***\n");
  // Comes after every delete of this stage, so none of them can remove what it writes. It gets the
  // raw connection and the controller's numeric model.
  write_factory_configuration(st.config.get(), st.numeric_model);
}

}  // namespace tessad
