// Auto-adding what a scan found: every new device as a physical sensor, its
// inputs as logical sensors on a display page, its outputs as actors. Each
// stage takes the first free slot of its table and stops adding, with a
// report line, when the table has none left.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "common/config_store.h"
#include "common/tag.h"
#include "common/values.h"
#include "tessad/actors.h"
#include "tessad/bus_scan.h"
#include "tessad/logical.h"
#include "tessad/physical.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

// Families of the tags written here ("<family><index>/<leaf>").
constexpr const char* kPhysical = "/control/sensors_i2c/sensor";
// Family of the sensor display page tags: a page's entries are its "sensor" leaves and its entry
// count is its "max_sensors" leaf.
constexpr const char* kSensorPage = "/control/sensors_display/page";

// Upper bounds for the display step. The stored page count and each page's entry count are clamped
// to these, whatever the store says.
constexpr long kMaxPages = 128;
constexpr long kMaxPageEntries = 256;

// The module suffix of an auto-added logical sensor's name.
const char* module_suffix(int qm217_typ) {
  // Maps a module type code to the text appended to an auto-added logical sensor's name. Any code
  // not listed gives an empty suffix, so the name is just "Sensor <j>".
  switch (qm217_typ) {
    case 1: return " (QM203/QM230)";
    case 2: return " (QM204/QM205/QM231)";
    case 3: return " (QM206T)";
    case 32: return " (QM207/QM208)";
    case 33: return " (QM229int)";
    case 40: return " (QM213)";
    case 42: return " (QM227)";
    case 65: return " (QM206H)";
    case 102: return " (QM225)";
    case 130: return " (QM228)";
    case 133: return " (QM210/QM232)";
    case 134: return " (QM223)";
    case 153: return " (QM219)";
    case 155: return " (QM214)";
    case 300: return " (RFID001)";
    default: return "";
  }
}

// The same for actors; only two codes get a suffix. Code 102 is also in module_suffix with other
// text, so such a module's sensors and actors get different suffixes.
const char* actor_suffix(int qm217_typ) {
  switch (qm217_typ) {
    case 97: return " (QM201)";
    case 102: return " (QM221)";
    default: return "";
  }
}

// Clamps a scanned channel count into 0..korvex::MAX_CHANNELS. A negative count becomes 0, so that
// device gets no channel functions and no logical sensors.
std::int16_t bounded_channels(std::int16_t n) {
  return static_cast<std::int16_t>(std::clamp<int>(n, 0, korvex::MAX_CHANNELS));
}

// The enabled physical sensor the scanned device already is, or -1.
int configured_as(const State& st, const ScanResult& r) {
  // A match needs the same chip name, address, bus, group and port. Disabled slots are ignored, so
  // a device whose only matching slot is disabled is added again in a free slot.
  for (int k = 0; k < korvex::MAX_SENSORS; ++k) {
    const PhysicalSensor& p = st.sensors[k];
    if (p.enabled > 0 && std::strcmp(p.chipname, r.chipname) == 0 && p.chipaddress == r.chipaddress &&
        p.bus == r.bus && p.group == r.group && p.port == r.port)
      return k;
  }
  return -1;
}

// Returns the first slot whose enabled is 0 or below, or -1 when every slot is enabled.
int free_physical_slot(const State& st) {
  for (int k = 0; k < korvex::MAX_SENSORS; ++k)
    if (st.sensors[k].enabled < 1) return k;
  return -1;
}

// Starts from a default-constructed PhysicalSensor and fills it from the scan result. The name is
// "<chip>_<address>", the comment gives bus, group and port, and each input channel gets the
// function of the module type.
PhysicalSensor physical_from(const ScanResult& r) {
  PhysicalSensor p;
  p.enabled = 1;
  std::snprintf(p.name, sizeof p.name, "%s_%d", r.chipname, r.chipaddress);
  std::snprintf(p.comment, sizeof p.comment, "Bus%d, Group%d, Port%d", r.bus, r.group, r.port);
  p.chipid = r.chipid;
  set_text(p.chipname, r.chipname);
  p.chipaddress = r.chipaddress;
  // The counts are bounded before channels drives the function loop below.
  p.channels = bounded_channels(r.channels);
  p.outchannels = bounded_channels(r.outchannels);
  p.bus = r.bus;
  p.group = r.group;
  p.port = r.port;
  p.speed = r.speed;
  p.qm217_typ = r.qm217_typ;
  const auto function = static_cast<std::int16_t>(channel_function_for_type(r.qm217_typ));
  for (int c = 0; c < p.channels; ++c) p.in[c].function = function;
  return p;
}

// phys is the physical sensor's index, channel its input and j the logical slot. Only
// multi-channel modules get the "[ch.<channel>]" tail: slot 4 on channel 1 of a two-channel module
// of an unlisted type is named "Sensor 4[ch.1]".
LogicalSensor logical_from(const PhysicalSensor& p, int phys, int channel, int j) {
  LogicalSensor l;
  // The longest name, "Sensor 127 (QM204/QM205/QM231)[ch.7]", fits the
  // field; the compiler cannot know the bounds, so the text is made in a
  // buffer that holds any int and cut to the field when it is set.
  char name[64];
  if (p.channels > 1)
    std::snprintf(name, sizeof name, "Sensor %d%s[ch.%d]", j, module_suffix(p.qm217_typ), channel);
  else
    std::snprintf(name, sizeof name, "Sensor %d%s", j, module_suffix(p.qm217_typ));
  set_text(l.name, name);
  std::snprintf(l.comment, sizeof l.comment, "Auto-added and auto-mapped from logical Sensor %d Port %d", phys,
                channel);
  // The input's function was set from the module type in physical_from. The limit and display
  // ranges below are the same for every auto-added sensor.
  l.function = p.in[channel].function;
  l.qm217_typ = p.qm217_typ;
  l.limit_min = 10.0;
  l.limit_max = 85.0;
  l.display_min = -20.0;
  l.display_max = 125.0;
  return l;
}

// output is the physical output index and a the actor slot. The actor is enabled, of type 1, with
// both sensor mappings and bootdefault at -1. Only multi-output modules get the "[ch.<output>]"
// tail.
Actor actor_from(const PhysicalSensor& p, int output, int a) {
  Actor x;
  x.enabled = 1;
  x.type = 1;
  x.mapto_sensor = -1;
  x.wattmapto_sensor = -1;
  x.bootdefault = -1;
  if (p.outchannels > 1)
    std::snprintf(x.name, sizeof x.name, "Actor %d%s[ch.%d]", a, actor_suffix(p.qm217_typ), output);
  else
    std::snprintf(x.name, sizeof x.name, "Actor %d%s", a, actor_suffix(p.qm217_typ));
  return x;
}

// The page to append to. A negative value switches off both display steps: auto_add_display, and
// the last part of auto_add_actors.
long autoadd_display_page(State& st) { return scan_get_int(st, "/control/portscan/autoadd_display"); }

}  // namespace

// Runs only when autoadd_physical is positive. Results matching an enabled sensor are skipped.
// Every other result takes the first free slot and is written at once. The first result that finds
// no slot ends the loop, so later results are not tried.
void auto_add_physical(State& st, std::FILE* report) {
  if (scan_get_int(st, "/control/portscan/autoadd_physical") <= 0) {
    scan_report(report, "(No auto-add of physical Sensors)\n");
    return;
  }
  ScanState& s = st.scan;
  scan_progress(st, "Auto-Adding physical Sensors...");
  scan_report(report, "***** Automatic Adding of %ld physical Sensors   *****\n", s.found);
  for (int i = 0; i < s.found; ++i) {
    const ScanResult& r = s.results[i];
    scan_report(report, "Scan Result %d (%s at ID %d; Bus%d, Group%d, Port%d): ", i, r.chipname, r.chipaddress, r.bus,
                r.group, r.port);
    if (int k = configured_as(st, r); k >= 0) {
      scan_report(report, "Already configured as physical Sensor %d (%s)\n", k, st.sensors[k].name);
      continue;
    }
    const int k = free_physical_slot(st);
    if (k < 0) {
      scan_report(report, "no free physical Sensor left, not added.\n");
      break;
    }
    scan_report(report, "physical:\"%s\", scanned:\"%s\"\n", st.sensors[k].chipname, r.chipname);
    scan_report(report, "Added as physical Sensor %d.\n", k);
    // The table is updated before the write, so free_physical_slot sees the slot as taken, and a
    // later duplicate result matches it in configured_as.
    st.sensors[k] = physical_from(r);
    write_physical_sensor(st, k);
    ++s.physical_added;
  }
}

// Reloads the physical sensors so the mappings and sensors in the store are seen. A sensor whose
// input 0 is already mapped is skipped as a whole. Every input of each other sensor gets the
// lowest logical slot that has no positive function and was not given out in this stage.
void auto_add_logical(State& st, std::FILE* report) {
  if (scan_get_int(st, "/control/portscan/autoadd_logical") <= 0) {
    scan_report(report, "(No auto-add of logical Sensors)\n");
    return;
  }
  scan_progress(st, "Auto-Adding logical Sensors...");
  scan_report(report, "***** Automatic Adding and mapping of logical Sensors   *****\n");
  load_physical_sensors(st);
  // Slots given out in this stage, also when their function code is 0.
  std::array<bool, korvex::MAX_LOGICAL_SENSORS> taken{};
  for (int i = 0; i < korvex::MAX_SENSORS; ++i) {
    PhysicalSensor& p = st.sensors[i];
    if (p.enabled <= 0 || p.channels <= 0) continue;
    if (p.in[0].mapto_sensor >= 0) {
      scan_report(report, "physical Sensor # %d Port 0 already mapped to logical Sensor # %d, skipping the rest.\n", i,
                  p.in[0].mapto_sensor);
      continue;
    }
    // Each channel searches again from slot 0. taken keeps a slot handed out earlier here from
    // being chosen twice when its function is 0.
    for (int c = 0; c < p.channels; ++c) {
      int j = 0;
      while (j < korvex::MAX_LOGICAL_SENSORS && (st.logical[j].function > 0 || taken[j])) ++j;
      if (j == korvex::MAX_LOGICAL_SENSORS) {
        scan_report(report, "No free logical Sensor left, physical Sensor # %d Port %d not mapped.\n", i, c);
        // Running out ends the whole stage, not just this sensor. Remaining sensors stay unmapped,
        // and channels mapped so far keep their mappings.
        return;
      }
      scan_report(report, "Mapping physical Sensor # %d Port %d to logical Sensor # %d\n", i, c, j);
      st.logical[j] = logical_from(p, i, c, j);
      write_logical_sensor(st, j);
      taken[j] = true;
      ++st.scan.logical_added;
      // The mapping is kept in memory and on the channel's mapto_sensor tag. That tag is what a
      // later run's input-0 check reads after load_physical_sensors.
      p.in[c].mapto_sensor = static_cast<std::int16_t>(j);
      scan_set_int(st, j, korvex::tag(kPhysical, i, "channel", c, "mapto_sensor"));
      scan_report(report, "Wrote Mapping to log.Sensor %d into physical Sensor %d, Port %d.\n", j, i, c);
    }
  }
}

// Appends every logical sensor with a positive function that no scanned page shows yet. Each goes
// after the chosen page's last valid entry.
void auto_add_display(State& st, std::FILE* report) {
  const long page = autoadd_display_page(st);
  if (page < 0) {
    scan_report(report, "(No auto-add of logical Sensors to Display Pages)\n");
    return;
  }
  scan_progress(st, "Auto-Adding logical Sensors to Display Page...");
  scan_report(report, "***** Automatic Adding of logical Sensors to Display Page %ld   *****\n", page);
  if (page >= kMaxPages) {
    scan_report(report, "(Display Page %ld does not exist, nothing added)\n", page);
    return;
  }
  // Which sensors some page shows already, and the last used entry of the
  // chosen page, after which the new ones are appended.
  std::array<bool, korvex::MAX_LOGICAL_SENSORS> shown{};
  long last = -1;
  // The stored max_pages, raised so the chosen page is included and cut to kMaxPages. With
  // max_pages 2 and page 5, pages 0..5 are read.
  const long pages = std::clamp(scan_get_int(st, "/control/sensors_display/max_pages"), page + 1, kMaxPages);
  for (long q = 0; q < pages; ++q) {
    const long n = std::clamp(scan_get_int(st, korvex::tag(kSensorPage, q, "max_sensors")), 0L, kMaxPageEntries);
    for (long e = 0; e < n; ++e) {
      const long v = scan_get_int(st, korvex::tag(kSensorPage, q, "sensor", e));
      // Entries outside the logical sensor range, such as the -1 the erase writes, mark nothing.
      if (v < 0 || v >= korvex::MAX_LOGICAL_SENSORS) continue;
      shown[v] = true;
      // last ends as the chosen page's highest valid entry, so gaps before it are not reused. It
      // stays -1 when the page has none.
      if (q == page) last = e;
    }
  }
  for (int j = 0; j < korvex::MAX_LOGICAL_SENSORS; ++j) {
    if (st.logical[j].function <= 0 || shown[j]) continue;
    // Once entry kMaxPageEntries-1 is used, the next sensor is reported and the loop stops.
    if (last + 1 >= kMaxPageEntries) {
      scan_report(report, "Display Page %ld is full, logical Sensor # %d not mapped.\n", page, j);
      break;
    }
    ++last;
    scan_set_int(st, j, korvex::tag(kSensorPage, page, "sensor", last));
    scan_report(report, "logical Sensor # %d mapped to display Sensor %ld at page %ld.\n", j, last, page);
  }
  // With nothing on the chosen page and nothing appended, no counts are written.
  if (last < 0) return;
  const long have = scan_get_int(st, korvex::tag(kSensorPage, page, "max_sensors"));
  // max_sensors only grows. A stored 4 with last 6 becomes 7, while a stored 9 stays 9.
  if (have < last + 1) scan_set_int(st, last + 1, korvex::tag(kSensorPage, page, "max_sensors"));
  // The written value is last/3+1; last 6 gives 3.
  scan_set_int(st, last / 3 + 1, "/control/sensors_display/page0/sensorsy");
}

// Runs without a flag check and reloads the actors. Each output of every enabled sensor whose
// output 0 is unmapped gets the first actor slot that is not enabled. The new actor is enabled
// before the next search, so that slot counts as taken.
void auto_add_actors(State& st, std::FILE* report) {
  scan_progress(st, "Auto-Adding logical Actors...");
  scan_report(report, "***** Automatic Adding and mapping of logical Actors   *****\n");
  load_actors(st);
  // Slots added here, in order, for the display step. Each is a different slot, so the array
  // cannot overflow.
  std::array<int, korvex::MAX_LOGICAL_ACTORS> added{};
  int n_added = 0;
  bool full = false;
  for (int i = 0; i < korvex::MAX_SENSORS && !full; ++i) {
    PhysicalSensor& p = st.sensors[i];
    if (p.enabled <= 0 || p.outchannels <= 0) continue;
    if (p.out[0].mapfrom_actor >= 0) {
      scan_report(report, "physical Sensor # %d Port 0 already mapped from logical Actor # %d, skipping the rest.\n",
                  i, p.out[0].mapfrom_actor);
      continue;
    }
    for (int o = 0; o < p.outchannels; ++o) {
      int a = 0;
      while (a < korvex::MAX_LOGICAL_ACTORS && st.actors[a].enabled > 0) ++a;
      if (a == korvex::MAX_LOGICAL_ACTORS) {
        scan_report(report, "No free logical Actor left, physical Sensor # %d Outport %d not mapped.\n", i, o);
        // full also ends the outer loop. Unlike auto_add_logical, the display step below still
        // runs for the actors already added.
        full = true;
        break;
      }
      st.actors[a] = actor_from(p, o, a);
      store_actor(st, a);
      p.out[o].mapfrom_actor = static_cast<std::int16_t>(a);
      scan_set_int(st, a, korvex::tag(kPhysical, i, "channel", o, "mapfrom_actor"));
      scan_report(report, "Mapping physical Sensor # %d Outport %d to logical Actor # %d\n", i, o, a);
      scan_report(report, "Wrote Mapping to log.Actor %d into physical Sensor %d, Port %d.\n", a, i, o);
      added[n_added++] = a;
      ++st.scan.actors_added;
    }
  }
  const long page = autoadd_display_page(st);
  if (page < 0) {
    scan_report(report, "(No auto-add of logical Actors to Display Pages)\n");
    return;
  }
  scan_progress(st, "Auto-Adding logical Actors to Display Page...");
  scan_report(report, "***** Automatic Adding of logical Actors to Display Page %ld   *****\n", page);
  // Each new actor goes to actor page 0, at the entry with its own slot number: actor 3 becomes
  // entry 3.
  for (int k = 0; k < n_added; ++k)
    scan_set_int(st, added[k], korvex::tag("/control/actors_display/page0/actor", added[k]));
}

}  // namespace tessad
