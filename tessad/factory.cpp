/*
 * Writes a fixed factory configuration for the modules built into two controller models into the
 * configuration database. write_factory_configuration picks one FactorySetup by model code and
 * writes each internal module under the physical sensor tags. It then writes each logical preset,
 * with its slot on display page 0, and each actor with a generated name. Page settings, the table
 * counts and a raised reload counter follow last. The index of an entry in its table is the sensor
 * or actor number it is written under, so module channel mappings must agree with the order of the
 * logical presets and with the actor count.
 */
#include "tessad/factory.h"

#include <cstdio>

#include "common/config_store.h"
#include "common/tag.h"
#include "common/values.h"

namespace tessad {
namespace {

// Families of the tags written here ("<family><index>/<leaf>").
constexpr const char* kPhysical = "/control/sensors_i2c/sensor";
constexpr const char* kLogical = "/control/sensors_logical/sensor";
constexpr const char* kActor = "/control/actors/actor";
// Only the actor's "enabled" under its mapping goes into this family, under the same index as the
// actor itself.
constexpr const char* kActorMapping = "/control/actors/actormapping";

// One module on the internal bus. Input channel k maps to logical sensor first_logical + k and
// output channel k to actor first_actor + k. For example, the QM229 ADC has 4 inputs from logical
// 1, so its channels feed logical 1 to 4, which are the "ADC 0" to "ADC 3" presets.
struct InternalModule {
  const char* name;
  const char* comment;
  int chipid;
  int address;
  const char* chipname;
  int inputs;
  int outputs;
  int type;
  int function;       // of every input channel
  int first_logical;  // logical sensor of input 0
  int first_actor;    // actor of output 0
};

// The preset at index n of its table is written as logical sensor n, so its position must match
// the first_logical of the module that feeds it.
struct LogicalPreset {
  const char* name;
  const char* comment;
  int function;
  int type;
  double limit_min, limit_max, display_min, display_max;
};

// module_count and logical_count are given by hand and must equal the lengths of the arrays they
// describe; a larger count would read past the array.
struct FactorySetup {
  const InternalModule* modules;
  int module_count;
  const LogicalPreset* logical;
  int logical_count;
  const char* actor_name;  // "%d" takes the actor number; null: relays in fours
  // Also becomes both actor count limits, so it must cover every first_actor + output of the
  // modules.
  int actor_count;
  const char* page_headline;
};

// For QM229, the PCF8574#1 module has 8 outputs from actor 0, matching actor_count 8, and the
// digital inputs start at logical 5, matching "Digital In 0" to "Digital In 3" at indexes 5 to 8.
constexpr InternalModule kQm229Modules[] = {
    {"int. Temperature", "LM92 at ID3, mounted on the front PCB", 2, 3, "LM92", 1, 0, 1, 1, 0, -1},
    {"int. ADC", "for the 4 analog Voltage inputs at the rear of the unit", 129, 0, "ADS1100", 4, 0, 33, 3, 1, -1},
    {"int. PCF8574#2", "lower 4 bits are the digital inputs", 198, 2, "PCF8574", 4, 0, 0, 12, 5, -1},
    {"int. PCF8574#1", "bit 0...3: 230V Relays, bit 4...7: reed Relays", 67, 1, "PCF8574", 0, 8, 0, 0, -1, 0},
    {"int. PCF8574A#0", "bit 0: BUS Led driver", 164, 0, "PCF8574A", 0, 0, 0, 0, -1, -1},
};

constexpr LogicalPreset kQm229Logical[] = {
    {"int. Temperature", "mounted inside the QM229 main unit", 1, 1, 10.0, 50.0, 5.0, 60.0},
    {"ADC 0", "", 3, 33, -0.5, 50.0, -1.0, 60.0},
    {"ADC 1", "", 3, 33, -0.5, 50.0, -1.0, 60.0},
    {"ADC 2", "", 3, 33, -0.5, 50.0, -1.0, 60.0},
    {"ADC 3", "", 3, 33, -0.5, 50.0, -1.0, 60.0},
    {"Digital In 0", "", 12, 101, -0.5, 1.5, -1.0, 2.0},
    {"Digital In 1", "", 12, 101, -0.5, 1.5, -1.0, 2.0},
    {"Digital In 2", "", 12, 101, -0.5, 1.5, -1.0, 2.0},
    {"Digital In 3", "", 12, 101, -0.5, 1.5, -1.0, 2.0},
};

// For QM226, the two 8-output modules start at actors 0 and 8 and so cover actors 0 to 15,
// matching actor_count 16.
constexpr InternalModule kQm226Modules[] = {
    {"int. Temperature", "LM92 at ID3, mounted on the carrier PCB", 2, 3, "LM92", 1, 0, 1, 1, 0, -1},
    {"int. PCF8574A#0", "bit 0: BUS Led driver", 164, 0, "PCF8574A", 0, 0, 0, 0, -1, -1},
    {"int. PCF8574#3", "bit 0...7: LEDs 0...7", 67, 3, "PCF8574", 0, 8, 0, 0, -1, 0},
    {"int. PCF8574#4", "bit 0...7: LEDs 8...15", 67, 4, "PCF8574", 0, 8, 0, 0, -1, 8},
};

constexpr LogicalPreset kQm226Logical[] = {
    {"int. Temperature", "mounted inside the QM226 main unit", 1, 1, 10.0, 50.0, 5.0, 60.0},
};

const FactorySetup kQm229 = {kQm229Modules, 5, kQm229Logical, 9, nullptr, 8, "Actors"};
const FactorySetup kQm226 = {kQm226Modules, 4, kQm226Logical, 1, "LED %d", 16, "LEDs"};

// Takes the value before the tag, the reverse order of the schreibe_config calls it forwards to.
struct Writer {
  sqlite3* db;
  void i(long value, const char* tag) { schreibe_config_int(db, tag, value); }
  void f(double value, const char* tag) { schreibe_config_float(db, tag, value); }
  void s(const char* value, const char* tag) { schreibe_config_string(db, tag, value); }
};

void write_module(Writer& w, long n, const InternalModule& m) {
  w.i(1, korvex::tag(kPhysical, n, "enabled"));
  w.s(m.name, korvex::tag(kPhysical, n, "name"));
  w.s(m.comment, korvex::tag(kPhysical, n, "comment"));
  w.i(m.chipid, korvex::tag(kPhysical, n, "chipid"));
  w.s(m.chipname, korvex::tag(kPhysical, n, "chipname"));
  w.i(m.address, korvex::tag(kPhysical, n, "chipaddress"));
  w.i(m.inputs, korvex::tag(kPhysical, n, "channels"));
  w.i(m.outputs, korvex::tag(kPhysical, n, "outchannels"));
  w.i(0, korvex::tag(kPhysical, n, "bus"));
  w.i(0, korvex::tag(kPhysical, n, "group"));
  w.i(0, korvex::tag(kPhysical, n, "port"));
  w.i(25, korvex::tag(kPhysical, n, "speed"));
  w.i(0, korvex::tag(kPhysical, n, "priority"));
  w.i(m.type, korvex::tag(kPhysical, n, "qm217_typ"));
  // Every channel slot up to MAX_CHANNELS is written, so unused slots get function 0 and -1
  // mappings rather than keeping whatever was stored before.
  for (long k = 0; k < korvex::MAX_CHANNELS; ++k) {
    bool input = k < m.inputs;
    bool output = k < m.outputs;
    w.i(input ? m.function : 0, korvex::tag(kPhysical, n, "channel", k, "function"));
    // For example, ADC channel k = 2 maps to 1 + 2 = logical 3; a channel beyond the inputs gets
    // -1, which the logical copy step skips as not a valid sensor.
    w.i(input ? m.first_logical + k : -1, korvex::tag(kPhysical, n, "channel", k, "mapto_sensor"));
    w.i(0, korvex::tag(kPhysical, n, "channel", k, "mapto_math_enabled"));
    w.f(0.0, korvex::tag(kPhysical, n, "channel", k, "mapto_math_add1"));
    // The math stays off, and its terms are neutral (add 0, multiply 1), so enabling it alone
    // leaves the raw value unchanged.
    w.f(1.0, korvex::tag(kPhysical, n, "channel", k, "mapto_math_multiply1"));
    w.f(0.0, korvex::tag(kPhysical, n, "channel", k, "mapto_math_add2"));
    w.f(1.0, korvex::tag(kPhysical, n, "channel", k, "mapto_math_multiply2"));
    w.i(output ? 0 : -1, korvex::tag(kPhysical, n, "channel", k, "out_value_command"));
    // On the QM226 module at first_actor 8, output k = 3 is driven by actor 11.
    w.i(output ? m.first_actor + k : -1, korvex::tag(kPhysical, n, "channel", k, "mapfrom_actor"));
    // The live values start at the same "no value" markers the rest of the program uses until the
    // first reading arrives.
    w.i(korvex::LIVE_INT_UNSET, korvex::tag(kPhysical, n, "channel", k, "out_value_int"));
    w.i(static_cast<long>(korvex::NO_READING), korvex::tag(kPhysical, n, "channel", k, "out_value_float"));
    w.s("-2048000.00", korvex::tag(kPhysical, n, "channel", k, "out_value_string"));
    w.i(korvex::LIVE_INT_UNSET, korvex::tag(kPhysical, n, "channel", k, "value_int"));
    w.f(korvex::NO_READING, korvex::tag(kPhysical, n, "channel", k, "value_float"));
    w.s("-2048000.00", korvex::tag(kPhysical, n, "channel", k, "value_string"));
  }
}

void write_logical(Writer& w, long n, const LogicalPreset& l) {
  w.s(l.name, korvex::tag(kLogical, n, "name"));
  w.s(l.comment, korvex::tag(kLogical, n, "comment"));
  w.i(l.function, korvex::tag(kLogical, n, "function"));
  w.i(l.type, korvex::tag(kLogical, n, "qm217_typ"));
  w.f(l.limit_min, korvex::tag(kLogical, n, "limit_min"));
  w.f(l.limit_max, korvex::tag(kLogical, n, "limit_max"));
  w.f(l.display_min, korvex::tag(kLogical, n, "display_min"));
  w.f(l.display_max, korvex::tag(kLogical, n, "display_max"));
  // The minimum starts above and the maximum below any real reading, so the extreme tracking takes
  // over the first values once they hold long enough.
  w.f(2048000.0, korvex::tag(kLogical, n, "minimum"));
  w.f(-2048000.0, korvex::tag(kLogical, n, "maximum"));
  w.i(korvex::LIVE_INT_UNSET, korvex::tag(kLogical, n, "value_int"));
  w.f(korvex::NO_READING, korvex::tag(kLogical, n, "value_float"));
  w.s("-2048000.00", korvex::tag(kLogical, n, "value_string"));
}

// The same index n names the actor and its mapping entry.
void write_actor(Writer& w, long n, const char* name) {
  w.i(1, korvex::tag(kActor, n, "enabled"));
  w.s(name, korvex::tag(kActor, n, "name"));
  w.i(1, korvex::tag(kActor, n, "type"));
  w.i(1, korvex::tag(kActorMapping, n, "enabled"));
  w.i(0, korvex::tag(kActor, n, "bootdefault"));
  w.i(-1, korvex::tag(kActor, n, "mapto_sensor"));
  w.i(-1, korvex::tag(kActor, n, "wattmapto_sensor"));
}

}  // namespace

bool write_factory_configuration(sqlite3* db, int numeric_model) {
  const FactorySetup* setup = numeric_model == kModelQm229   ? &kQm229
                              : numeric_model == kModelQm226 ? &kQm226
                                                             : nullptr;
  // An unknown model returns before anything is written.
  if (setup == nullptr) return false;
  Writer w{db};
  for (int n = 0; n < setup->module_count; ++n) write_module(w, n, setup->modules[n]);
  for (int n = 0; n < setup->logical_count; ++n) {
    write_logical(w, n, setup->logical[n]);
    // Display page 0 slot n shows logical sensor n, in table order.
    w.i(n, korvex::tag("/control/sensors_display/page0/sensor", n));
  }
  // snprintf cuts a name longer than the buffer rather than overrunning it.
  char name[40];
  for (int n = 0; n < setup->actor_count; ++n) {
    if (setup->actor_name != nullptr)
      std::snprintf(name, sizeof name, setup->actor_name, n);
    else
      std::snprintf(name, sizeof name, n < 4 ? "Power Relay %d" : "Reed Relay %d", n % 4);
    write_actor(w, n, name);
    w.i(n, korvex::tag("/control/actors_display/page0/actor", n));
  }
  w.i(1, "/control/actors_display/page0/enabled");
  w.i(0, "/control/actors_display/page0/appearance");
  w.i(3, "/control/actors_display/page0/sensorsx");
  w.s("show_actors.php?nr=0", "/control/actors_display/page0/link_title");
  w.i(setup->actor_count, "/control/actors_display/page0/max_actors");
  w.s(setup->page_headline, "/control/actors_display/page0/page_headline");
  // The counts follow the entries they describe.
  w.i(setup->module_count, "/control/sensors_i2c/max_sensors");
  w.i(setup->logical_count, "/control/sensors_logical/max_sensors");
  w.i(setup->logical_count, "/control/sensors_display/page0/max_sensors");
  w.i(setup->actor_count, "/control/actors/max_actors");
  // Read, then written back one higher; this is the last write of the setup.
  w.i(lese_config_int(db, "/control/actors/reload_counter") + 1, "/control/actors/reload_counter");
  return true;
}

}  // namespace tessad
