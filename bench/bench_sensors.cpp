// One LM75 temperature read (start, address, two bytes with ACK/NACK, stop,
// conversion, trace check) through the simulated board's wire decoder and
// chip model at bus speed 0.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/board_file.h"
#include "common/log.h"
#include "hw/gpio.h"
#include "hw/i2c.h"
#include "hw/lm75.h"
#include "sim/board.h"

namespace {

void BM_Lm75Read(benchmark::State& state) {
  bench::BoardFile file("chip lm75 bus=0 addr=1 temp=21.5\n");
  sim::install_board(std::make_unique<sim::Board>(file.path()));
  hw::i2c_bus_init(0);
  // Threshold 3: the level-4 trace is filtered, as in a daemon at its usual level.
  korvex::log::setup("/dev/null", 3, korvex::log::Form::plain);
  double sum = 0;
  for (auto _ : state) {
    sum += hw::s_lm75_readt(hw::Target{0, 0, 0, 0, 1});
  }
  benchmark::DoNotOptimize(sum);
  if (sum != 21.5 * static_cast<double>(state.iterations())) state.SkipWithError("wrong reading");
  sim::install_board(nullptr);
}
BENCHMARK(BM_Lm75Read);

}  // namespace

BENCHMARK_MAIN();
