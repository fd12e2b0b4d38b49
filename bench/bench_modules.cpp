// One PCF8574 write (address byte, data byte, start/stop, trace check)
// through the simulated board's wire decoder at bus speed 0.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/board_file.h"
#include "common/log.h"
#include "hw/gpio.h"
#include "hw/i2c.h"
#include "hw/pcf8574.h"
#include "sim/board.h"

namespace {

void BM_Pcf8574Write(benchmark::State& state) {
  bench::BoardFile file("chip pcf8574 bus=0 addr=2\n");
  sim::install_board(std::make_unique<sim::Board>(file.path()));
  hw::i2c_bus_init(0);
  // Threshold 3: the level-4 trace is filtered, as in a daemon at its usual level.
  korvex::log::setup("/dev/null", 3, korvex::log::Form::plain);
  std::uint8_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hw::s_pcf8574_write(hw::Target{0, 0, 0, 0, 2}, value++));
  }
  sim::install_board(nullptr);
}
BENCHMARK(BM_Pcf8574Write);

}  // namespace

BENCHMARK_MAIN();
