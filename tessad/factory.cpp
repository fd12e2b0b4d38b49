#include "tessad/factory.h"

#include <cstdio>

#include "common/config_store.h"
#include "common/values.h"

namespace tessad {
namespace {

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

struct LogicalPreset {
  const char* name;
  const char* comment;
  int function;
  int type;
  double limit_min, limit_max, display_min, display_max;
};

struct FactorySetup {
  const InternalModule* modules;
  int module_count;
  const LogicalPreset* logical;
  int logical_count;
  const char* actor_name;  // "%d" takes the actor number; null: relays in fours
  int actor_count;
  const char* page_headline;
};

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

struct Writer {
  sqlite3* db;
  char tag[128];
  void i(long value, const char* fmt, long a = 0, long b = 0) {
    std::snprintf(tag, sizeof tag, fmt, a, b);
    schreibe_config_int(db, tag, value);
  }
  void f(double value, const char* fmt, long a = 0, long b = 0) {
    std::snprintf(tag, sizeof tag, fmt, a, b);
    schreibe_config_float(db, tag, value);
  }
  void s(const char* value, const char* fmt, long a = 0, long b = 0) {
    std::snprintf(tag, sizeof tag, fmt, a, b);
    schreibe_config_string(db, tag, value);
  }
};

// The tag format "<base><suffix>" of one key below an item's base (which
// holds the item's numbers as %ld).
struct KeyFormat {
  const char* base;
  char fmt[96] = "";
  const char* operator()(const char* suffix) {
    std::snprintf(fmt, sizeof fmt, "%s%s", base, suffix);
    return fmt;
  }
};

void write_module(Writer& w, long n, const InternalModule& m) {
  KeyFormat key{"/control/sensors_i2c/sensor%ld/"};
  w.i(1, key("enabled"), n);
  w.s(m.name, key("name"), n);
  w.s(m.comment, key("comment"), n);
  w.i(m.chipid, key("chipid"), n);
  w.s(m.chipname, key("chipname"), n);
  w.i(m.address, key("chipaddress"), n);
  w.i(m.inputs, key("channels"), n);
  w.i(m.outputs, key("outchannels"), n);
  w.i(0, key("bus"), n);
  w.i(0, key("group"), n);
  w.i(0, key("port"), n);
  w.i(25, key("speed"), n);
  w.i(0, key("priority"), n);
  w.i(m.type, key("qm217_typ"), n);
  KeyFormat ckey{"/control/sensors_i2c/sensor%ld/channel%ld/"};
  for (long k = 0; k < korvex::MAX_CHANNELS; ++k) {
    bool input = k < m.inputs;
    bool output = k < m.outputs;
    w.i(input ? m.function : 0, ckey("function"), n, k);
    w.i(input ? m.first_logical + k : -1, ckey("mapto_sensor"), n, k);
    w.i(0, ckey("mapto_math_enabled"), n, k);
    w.f(0.0, ckey("mapto_math_add1"), n, k);
    w.f(1.0, ckey("mapto_math_multiply1"), n, k);
    w.f(0.0, ckey("mapto_math_add2"), n, k);
    w.f(1.0, ckey("mapto_math_multiply2"), n, k);
    w.i(output ? 0 : -1, ckey("out_value_command"), n, k);
    w.i(output ? m.first_actor + k : -1, ckey("mapfrom_actor"), n, k);
    w.i(korvex::LIVE_INT_UNSET, ckey("out_value_int"), n, k);
    w.i(static_cast<long>(korvex::NO_READING), ckey("out_value_float"), n, k);
    w.s("-2048000.00", ckey("out_value_string"), n, k);
    w.i(korvex::LIVE_INT_UNSET, ckey("value_int"), n, k);
    w.f(korvex::NO_READING, ckey("value_float"), n, k);
    w.s("-2048000.00", ckey("value_string"), n, k);
  }
}

void write_logical(Writer& w, long n, const LogicalPreset& l) {
  KeyFormat key{"/control/sensors_logical/sensor%ld/"};
  w.s(l.name, key("name"), n);
  w.s(l.comment, key("comment"), n);
  w.i(l.function, key("function"), n);
  w.i(l.type, key("qm217_typ"), n);
  w.f(l.limit_min, key("limit_min"), n);
  w.f(l.limit_max, key("limit_max"), n);
  w.f(l.display_min, key("display_min"), n);
  w.f(l.display_max, key("display_max"), n);
  w.f(2048000.0, key("minimum"), n);
  w.f(-2048000.0, key("maximum"), n);
  w.i(korvex::LIVE_INT_UNSET, key("value_int"), n);
  w.f(korvex::NO_READING, key("value_float"), n);
  w.s("-2048000.00", key("value_string"), n);
}

void write_actor(Writer& w, long n, const char* name) {
  w.i(1, "/control/actors/actor%ld/enabled", n);
  w.s(name, "/control/actors/actor%ld/name", n);
  w.i(1, "/control/actors/actor%ld/type", n);
  w.i(1, "/control/actors/actormapping%ld/enabled", n);
  w.i(0, "/control/actors/actor%ld/bootdefault", n);
  w.i(-1, "/control/actors/actor%ld/mapto_sensor", n);
  w.i(-1, "/control/actors/actor%ld/wattmapto_sensor", n);
}

}  // namespace

bool write_factory_configuration(sqlite3* db, int numeric_model) {
  const FactorySetup* setup = numeric_model == kModelQm229   ? &kQm229
                              : numeric_model == kModelQm226 ? &kQm226
                                                             : nullptr;
  if (setup == nullptr) return false;
  Writer w{db, {}};
  for (int n = 0; n < setup->module_count; ++n) write_module(w, n, setup->modules[n]);
  for (int n = 0; n < setup->logical_count; ++n) {
    write_logical(w, n, setup->logical[n]);
    w.i(n, "/control/sensors_display/page0/sensor%ld", n);
  }
  char name[40];
  for (int n = 0; n < setup->actor_count; ++n) {
    if (setup->actor_name != nullptr)
      std::snprintf(name, sizeof name, setup->actor_name, n);
    else
      std::snprintf(name, sizeof name, n < 4 ? "Power Relay %d" : "Reed Relay %d", n % 4);
    write_actor(w, n, name);
    w.i(n, "/control/actors_display/page0/actor%ld", n);
  }
  w.i(1, "/control/actors_display/page0/enabled");
  w.i(0, "/control/actors_display/page0/appearance");
  w.i(3, "/control/actors_display/page0/sensorsx");
  w.s("show_actors.php?nr=0", "/control/actors_display/page0/link_title");
  w.i(setup->actor_count, "/control/actors_display/page0/max_actors");
  w.s(setup->page_headline, "/control/actors_display/page0/page_headline");
  w.i(setup->module_count, "/control/sensors_i2c/max_sensors");
  w.i(setup->logical_count, "/control/sensors_logical/max_sensors");
  w.i(setup->logical_count, "/control/sensors_display/page0/max_sensors");
  w.i(setup->actor_count, "/control/actors/max_actors");
  w.i(lese_config_int(db, "/control/actors/reload_counter") + 1, "/control/actors/reload_counter");
  return true;
}

}  // namespace tessad
