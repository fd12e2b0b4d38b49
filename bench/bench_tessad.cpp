// tessad with a full configuration: 128 physical sensors with 8 input and 8
// output channels each, every logical sensor mapped. Measures the start-up
// configuration load (without the power-up sleeps), one measuring pass on
// the simulated board at bus speed 0 without delay, and the pieces of that
// pass: the bus (read and write steps) and SQLite (the live table updates).
// Runs in a temporary root; the segments are not attached, so publication
// to shared memory is left out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/support/tessad_root.h"
#include "hw/gpio.h"
#include "tessad/cycle.h"
#include "tessad/live_tables.h"
#include "tessad/physical.h"
#include "tessad/polling.h"
#include "tessad/state.h"
#include "tessad/xml_export.h"

namespace {

// Sensor i sits on the external bus at place i / 2 (group, port); the even
// one is an expander with eight inputs, the odd one an LM75.
struct Root : bench::Root {
  Root() {
    write_config();
    write_board();
  }

  void write_board() const {
    FILE* f = std::fopen(board().c_str(), "w");
    for (int place = 0; place < 64; ++place) {
      std::fprintf(f, "chip pcf8574 bus=1 group=%d port=%d addr=0 in=0x5A\n", place / 8, place % 8);
      std::fprintf(f, "chip lm75 bus=1 group=%d port=%d addr=1 temp=%d.5\n", place / 8, place % 8, place % 40);
    }
    std::fclose(f);
  }

  void write_config() const {
    bench::ConfigWriter put;
    for (const char* k : {"log_level", "delay_between_measurements", "sekundenlock", "powersave/enabled",
                          "powersave/offtime", "powersave/boottime", "svg_width", "svg_height",
                          "svg_include_values", "lcd_enabled", "lcd_delay"})
      put(std::string("/control/tessad/") + k, "0");
    put("/control/tessad/historyinterval", "300");
    put("/control/devicename", "bench");
    put("/control/devicetype", "QM229");
    put("/control/sensor_units/local_air_pressure", "1013.25");
    put("/control/sensors_i2c/max_sensors", "128");
    put("/control/sensors_logical/max_sensors", "128");
    for (int i = 0; i < 128; ++i) {
      std::string p = "/control/sensors_i2c/sensor" + std::to_string(i) + "/";
      const int place = i / 2;
      const bool expander = i % 2 == 0;
      put(p + "enabled", "1");
      put(p + "name", "sensor " + std::to_string(i));
      put(p + "comment", "bench");
      put(p + "chipid", expander ? "77" : "1");
      put(p + "chipname", expander ? "PCF8574" : "LM75");
      put(p + "chipaddress", expander ? "0" : "1");
      put(p + "channels", "8");
      put(p + "outchannels", "8");
      put(p + "bus", "1");
      put(p + "group", std::to_string(place / 8));
      put(p + "port", std::to_string(place % 8));
      put(p + "speed", "0");
      put(p + "priority", "0");
      put(p + "qm217_typ", "0");
      for (int k = 0; k < 8; ++k) {
        std::string c = p + "channel" + std::to_string(k) + "/";
        put(c + "mapto_sensor", k == 0 ? std::to_string(i) : "-1");
        for (const char* key : {"function", "mapto_math_enabled", "out_value_command", "out_value_int",
                                "out_value_float"})
          put(c + key, "0");
        for (const char* key : {"mapto_math_add1", "mapto_math_add2"}) put(c + key, "0.00");
        for (const char* key : {"mapto_math_multiply1", "mapto_math_multiply2"}) put(c + key, "1.00");
        put(c + "out_value_string", "-2048000.00");
        put(c + "mapfrom_actor", "-1");
      }
      std::string l = "/control/sensors_logical/sensor" + std::to_string(i) + "/";
      put(l + "function", "1");
      put(l + "name", "logical " + std::to_string(i));
    }
  }
};

std::unique_ptr<tessad::State> make_state(const Root& root) {
  auto st = bench::tessad_on_board(root.board());
  bench::QuietStdout quiet;
  tessad::load_configuration(*st);
  return st;
}

void BM_ConfigurationLoad(benchmark::State& state) {
  Root root;
  auto st = make_state(root);
  {
    bench::QuietStdout quiet;
    for (auto _ : state) tessad::load_configuration(*st);
  }
  if (tessad::load_physical_sensors(*st) != 128) state.SkipWithError("configuration incomplete");
  sim::install_board(nullptr);
}
BENCHMARK(BM_ConfigurationLoad)->Unit(benchmark::kMillisecond);

void BM_MeasuringPass(benchmark::State& state) {
  Root root;
  auto st = make_state(root);
  tessad::run_pass(*st);
  for (auto _ : state) tessad::run_pass(*st);
  if (st->probe[tessad::kProbeReadCount] != 128) state.SkipWithError("not every sensor was read");
  // Place 3: LM75 at 3.5 degrees; the expander's pins 0x5A.
  if (st->sensors[7].in[0].raw_int != 350 || st->sensors[6].in[1].raw_int != 1 || st->sensors[6].in[0].raw_int != 0)
    state.SkipWithError("wrong readings");
  sim::install_board(nullptr);
}
BENCHMARK(BM_MeasuringPass)->Unit(benchmark::kMillisecond);

// The simulated bus share: reading 128 chips and writing the output modules.
void BM_PassBus(benchmark::State& state) {
  Root root;
  auto st = make_state(root);
  for (auto _ : state) {
    tessad::read_step(*st);
    tessad::write_step(*st);
  }
  sim::install_board(nullptr);
}
BENCHMARK(BM_PassBus)->Unit(benchmark::kMillisecond);

// The SQLite share of an unchanged installation (fixed rows only), and of a
// pass in which every logical value changed.
void BM_PassLiveTables(benchmark::State& state) {
  Root root;
  auto st = make_state(root);
  const bool all_change = state.range(0) != 0;
  double v = 0;
  for (auto _ : state) {
    if (all_change) {
      v += 1.0;
      for (auto& l : st->logical) l.value_float = v;
    }
    tessad::update_sensor_values(*st);
    tessad::update_actor_values(*st);
    tessad::write_timing_rows(*st);
  }
  sim::install_board(nullptr);
}
BENCHMARK(BM_PassLiveTables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// File output: the XML data files and history outputs of a pass.
void BM_PassFiles(benchmark::State& state) {
  Root root;
  auto st = make_state(root);
  for (auto _ : state) tessad::write_data_files(*st);
  sim::install_board(nullptr);
}
BENCHMARK(BM_PassFiles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
