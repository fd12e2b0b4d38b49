// The bus layer through the simulated board at speed 0: what one byte and one
// register read cost when no delay hides the simulator's own work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "hw/gpio.h"
#include "hw/i2c.h"
#include "sim/board.h"
#include "sim/chip.h"

namespace {

// A register chip at 0x48: pointer byte, then data; reads go on from there.
class RegChip : public sim::Chip {
 public:
  using Chip::Chip;
  bool answers(std::uint8_t a) const override { return a == 0x48; }
  bool on_address(bool) override {
    fresh_ = true;
    return true;
  }
  bool on_write(std::uint8_t b) override {
    if (fresh_) {
      ptr_ = b & 3;
      fresh_ = false;
    } else {
      regs_[ptr_++ & 3] = b;
    }
    return true;
  }
  std::uint8_t on_read() override { return regs_[ptr_++ & 3]; }

 private:
  std::array<std::uint8_t, 4> regs_{0x19, 0x80, 0, 0};
  std::uint8_t ptr_ = 0;
  bool fresh_ = false;
};

struct SimBoard {
  std::string dir;
  explicit SimBoard(const char* text) {
    sim::register_chip_type("bench_reg", [](sim::Board& b, const sim::Placement& w) -> std::unique_ptr<sim::Chip> {
      return std::make_unique<RegChip>(b, w);
    });
    char tmpl[] = "/tmp/korvex-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::ofstream(dir + "/board") << text;
    sim::install_board(std::make_unique<sim::Board>(dir + "/board"));
    hw::bus_speed = 0;
  }
  ~SimBoard() {
    sim::install_board(nullptr);
    std::remove((dir + "/board").c_str());
    std::remove((dir + "/board.state").c_str());
    std::remove((dir + "/board.state.lock").c_str());
    ::rmdir(dir.c_str());
  }
};

// One data byte with the slave's acknowledge checked, inside an open write.
void BM_SendByte(benchmark::State& state) {
  const auto bus = static_cast<std::uint8_t>(state.range(0));
  SimBoard board("chip bench_reg bus=0\nchip bench_reg bus=1 group=3 port=5\n");
  hw::i2c_bus_init(bus);
  hw::i2c_select_group(bus, 3);
  hw::i2c_select_port(bus, 5);
  hw::i2c_start(bus);
  hw::i2c_send(bus, 0x90, hw::SEND_CHECK);
  std::uint8_t b = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hw::i2c_send(bus, b++, hw::SEND_CHECK));
  }
  hw::i2c_stop(bus);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendByte)->Arg(0)->Arg(1);

// A whole two-byte register read as a temperature driver makes it: selector,
// start, address, pointer, repeated start, read address, two bytes, stop.
void BM_RegisterRead(benchmark::State& state) {
  const auto bus = static_cast<std::uint8_t>(state.range(0));
  SimBoard board("chip bench_reg bus=0\nchip bench_reg bus=1 group=3 port=5\n");
  hw::i2c_bus_init(bus);
  for (auto _ : state) {
    hw::i2c_select_group(bus, 3);
    hw::i2c_select_port(bus, 5);
    hw::i2c_start(bus);
    hw::i2c_send(bus, 0x90, hw::SEND_CHECK);
    hw::i2c_send(bus, 0x00, hw::SEND_CHECK);
    hw::i2c_start(bus);
    hw::i2c_send(bus, 0x91, hw::SEND_CHECK);
    benchmark::DoNotOptimize(hw::i2c_read(bus, 1));
    benchmark::DoNotOptimize(hw::i2c_read(bus, 0));
    hw::i2c_stop(bus);
  }
}
BENCHMARK(BM_RegisterRead)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
