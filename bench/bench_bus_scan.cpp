// One whole bus scan on the demo board with every stage on: the three buses
// (all eight groups of the external one) probed at bus speed 0, the full
// erase with the factory configuration, then the auto-add of physical and
// logical sensors, the display page and the actors.
//
// It creates the suite's shared-memory segments and removes them at the
// end; run it in namespaces of its own: tests/isolate build/.../bench_bus_scan
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/tessad_root.h"
#include "common/shm.h"
#include "tessad/bus_scan.h"
#include "tessad/cycle.h"
#include "tessad/state.h"

namespace {

struct Root : bench::Root {
  Root() {
    const std::filesystem::path demo =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "sim/boards/demo.board";
    std::filesystem::copy_file(demo, board());
    bench::ConfigWriter put;
    for (const char* bus : {"scan_bus0", "scan_bus1", "scan_bus2"}) {
      put(std::string("/control/portscan/") + bus, "1");
      put(std::string("/control/portscan/") + bus + "_speed", "0");
    }
    for (int g = 0; g < 8; ++g) put("/control/portscan/scan_bus1/group" + std::to_string(g), "1");
    put("/control/portscan/lobotomy_before_start", "1");
    put("/control/portscan/autoadd_physical", "1");
    put("/control/portscan/autoadd_logical", "1");
    put("/control/portscan/autoadd_display", "0");
  }
};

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

void BM_ScanEraseAutoAdd(benchmark::State& state) {
  Root root;
  Segments segments;
  auto st = bench::tessad_on_board(root.board());
  if (!tessad::attach_segments(*st)) state.SkipWithError("segments not attached");
  {
    bench::QuietStdout quiet;
    tessad::load_configuration(*st);
  }
  for (auto _ : state) {
    bench::QuietStdout quiet;
    tessad::run_bus_scan(*st, nullptr);
  }
  if (st->scan.found < 10 || st->scan.physical_added == 0) state.SkipWithError("the scan found or added too little");
  state.counters["found"] = static_cast<double>(st->scan.found);
  sim::install_board(nullptr);
}
BENCHMARK(BM_ScanEraseAutoAdd)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
