// tessad with everything configured: 128 physical sensors (16 relay modules
// with eight outputs following the 128 actors, then expanders and LM75s
// in turn), 128 logical sensors with four math steps each and 16 of them
// meta sensors, 128 actors, 128 matrix rules and 128 timers, on the
// simulated board at bus speed 0 without delay. Measures one whole pass and
// the switching steps alone.
//
// It creates the suite's shared-memory segments and removes them at the
// end; run it in namespaces of its own: tests/isolate build/.../bench_tessad_full
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/support/tessad_root.h"
#include "common/shm.h"
#include "hw/gpio.h"
#include "tessad/actors.h"
#include "tessad/cycle.h"
#include "tessad/logical.h"
#include "tessad/matrix.h"
#include "tessad/state.h"
#include "tessad/timers.h"

namespace {

constexpr int kRelayModules = 16;  // 16 x 8 outputs, one per actor

struct Root : bench::Root {
  Root() {
    write_config();
    write_board();
  }

  // Sensor i sits on the external bus at place i / 2 (group, port), two
  // chips to a place: expanders at address i % 2, LM75s at address 1.
  void write_board() const {
    FILE* f = std::fopen(board().c_str(), "w");
    if (f == nullptr) return;
    for (int i = 0; i < 128; ++i) {
      const int place = i / 2;
      if (i < kRelayModules || i % 2 == 0)
        std::fprintf(f, "chip pcf8574 bus=1 group=%d port=%d addr=%d in=0x5A\n", place / 8, place % 8, i % 2);
      else
        std::fprintf(f, "chip lm75 bus=1 group=%d port=%d addr=1 temp=%d.5\n", place / 8, place % 8, i % 40);
    }
    std::fclose(f);
  }

  void write_config() const {
    bench::ConfigWriter put;
    put("/control/tessad/historyinterval", "300");
    put("/control/sensors_i2c/max_sensors", "128");
    put("/control/sensors_logical/max_sensors", "128");
    put("/control/actors/max_actors", "128");
    put("/control/matrix/max_rules", "128");
    put("/timers/max_timer", "128");
    for (int i = 0; i < 128; ++i) {
      const std::string n = std::to_string(i);
      std::string p = "/control/sensors_i2c/sensor" + n + "/";
      const bool relay = i < kRelayModules;
      const bool expander = i % 2 == 0;
      put(p + "enabled", "1");
      put(p + "chipid", relay ? "67" : expander ? "77" : "1");
      put(p + "chipaddress", std::to_string(i % 2));
      put(p + "channels", relay ? "0" : "8");
      put(p + "outchannels", relay ? "8" : "0");
      put(p + "bus", "1");
      put(p + "group", std::to_string(i / 2 / 8));
      put(p + "port", std::to_string(i / 2 % 8));
      put(p + "speed", "0");
      for (int k = 0; k < 8; ++k) {
        std::string c = p + "channel" + std::to_string(k) + "/";
        put(c + "mapto_sensor", !relay && k == 0 ? n : "-1");
        put(c + "mapfrom_actor", relay ? std::to_string(i * 8 + k) : "-1");
        put(c + "mapto_math_multiply1", "1.00");
        put(c + "mapto_math_multiply2", "1.00");
      }

      // Logical sensors: the first 16 copy another one, all compute.
      std::string l = "/control/sensors_logical/sensor" + n + "/";
      put(l + "function", "1");
      put(l + "name", "logical " + n);
      put(l + "limit_min", "0.00");
      put(l + "limit_max", "100.00");
      put(l + "minimum", "0.00");
      put(l + "maximum", "100.00");
      if (i < kRelayModules) {
        put(l + "meta/enabled", "1");
        put(l + "meta/0", std::to_string(i + kRelayModules));
      }
      put(l + "math/enabled", "1");
      const char* ops[4] = {"1", "3", "2", "4"};
      for (int k = 0; k < 4; ++k) {
        std::string m = l + "math/" + std::to_string(k) + "/";
        put(m + "operation", ops[k]);
        put(m + "source", k == 1 ? std::to_string((i + 1) % 128) : "-1");
        put(m + "constant", k == 3 ? "4.00" : "1.50");
      }

      std::string a = "/control/actors/actor" + n + "/";
      put(a + "enabled", "1");
      put(a + "name", "actor " + n);
      put(a + "mapto_sensor", "-1");
      put(a + "wattmapto_sensor", "-1");

      std::string r = "/control/matrix/rule" + n + "/";
      put(r + "enabled", "1");
      put(r + "left_number", n);
      put(r + "operator_type", std::to_string(i % 6));
      put(r + "right_number", i % 3 == 0 ? std::to_string((i + 7) % 128) : "-2");
      put(r + "right_parameter", "20.00");
      put(r + "action_number_on", n);
      put(r + "action_number_off", std::to_string((i + 1) % 128));

      std::string t = "/timers/timer" + n + "/";
      put(t + "enabled", "1");
      for (const char* ev : {"start/", "stop/"}) {
        for (const char* day : {"mo", "tu", "we", "th", "fr", "sa", "su"}) put(t + ev + day, "1");
        put(t + ev + "hour", std::to_string(i % 24));
        put(t + ev + "min", std::to_string(i % 60));
        put(t + ev + "actor", n);
      }
    }
  }
};

// The segments of the suite, created for the run and removed after it.
struct Segments {
  bool ok = true;
  Segments() {
    for (const auto& seg : korvex::shm::kSegments) {
      std::string error;
      ok = korvex::shm::create(seg.id, error) && ok;
    }
  }
  ~Segments() {
    for (const auto& seg : korvex::shm::kSegments) {
      std::string error;
      korvex::shm::remove(seg.id, error);
    }
  }
};

std::unique_ptr<tessad::State> make_state(const Root& root, benchmark::State& state) {
  auto st = bench::tessad_on_board(root.board());
  if (!tessad::attach_segments(*st)) state.SkipWithError("segments not attached");
  bench::QuietStdout quiet;
  tessad::load_configuration(*st);
  return st;
}

// Something switched: some rule was true and drove a relay output.
bool switched(const tessad::State& st) {
  for (int m = 0; m < kRelayModules; ++m)
    for (int k = 0; k < 8; ++k)
      if (st.sensors[m].out[k].out_value_int == 1) return true;
  return false;
}

void BM_FullPass(benchmark::State& state) {
  Root root;
  Segments segments;
  auto st = make_state(root, state);
  tessad::run_pass(*st);
  for (auto _ : state) tessad::run_pass(*st);
  // The relay modules are only written.
  if (st->probe[tessad::kProbeReadCount] != 128 - kRelayModules || st->all_sensors_polled == 0)
    state.SkipWithError("not every sensor was read");
  if (!switched(*st)) state.SkipWithError("no rule switched");
  sim::install_board(nullptr);
}
BENCHMARK(BM_FullPass)->Unit(benchmark::kMillisecond);

// The logical and switching share of a pass: copy values, mirroring, matrix,
// timers, applying the requests and driving the output channels.
void BM_SwitchingSteps(benchmark::State& state) {
  Root root;
  Segments segments;
  auto st = make_state(root, state);
  tessad::run_pass(*st);
  for (auto _ : state) {
    tessad::copy_values(*st);
    tessad::actor_copy_from_shm(*st);
    tessad::run_matrix(*st);
    tessad::run_timers(*st);
    tessad::matrix_actor_copy(*st);
    tessad::actor_copyvalues(*st);
  }
  sim::install_board(nullptr);
}
BENCHMARK(BM_SwitchingSteps)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
