// The history step's outputs for 128 sensors in use (history file, history
// XML, 128 SVG graphs), the same with every graph a meta graph of four
// curves, the texts rendered alone, and the per-pass current-value XML.
// Runs in a temporary root in /dev/shm when there is one: the board keeps
// /tmp in memory, and a disk's journal would measure the host, not the code.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "tessad/history.h"
#include "tessad/state.h"
#include "tessad/svg.h"
#include "tessad/xml_export.h"
#include "tests/lib/root.h"

namespace {

// A controller root in memory with the directories the output files go to.
struct Root : korvex::test::TempRoot {
  Root() : TempRoot(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string()) {
    for (const char* d : {"/tmp/xml", "/tmp/svg"}) std::filesystem::create_directories(path(d));
  }
};

// 128 temperature sensors with a full history of slowly varying values.
std::unique_ptr<tessad::State> full_state(bool meta) {
  auto st = std::make_unique<tessad::State>();
  tessad::Settings& set = st->settings;
  set.svg_width = 600;
  set.svg_height = 250;
  set.svg_include_values = 1;
  set.historyinterval = 60;
  std::strcpy(set.devicename, "bench");
  std::strcpy(set.unit[1], " deg.C");
  for (int i = 0; i < korvex::MAX_LOGICAL_SENSORS; ++i) {
    tessad::LogicalSensor& s = st->logical[i];
    s.function = 1;
    std::snprintf(s.name, sizeof s.name, "Sensor %d", i);
    s.value_float = 20.0 + i % 7;
    std::snprintf(s.value_text, sizeof s.value_text, "%4.2f", s.value_float);
    s.display_min = -10.0;
    s.display_max = 40.0;
    if (meta) {
      s.meta_enabled = 1;
      for (int k = 0; k < tessad::kMetaSources; ++k) {
        s.meta[k] = static_cast<std::int16_t>((i + k) % korvex::MAX_LOGICAL_SENSORS);
        s.meta_line[k] = static_cast<std::int16_t>(k);
      }
    }
    for (int j = 0; j < korvex::MAX_HISTORY_SLOTS; ++j)
      st->history[i][j] = static_cast<float>(15.0 + 10.0 * std::sin((i + j) / 40.0));
  }
  return st;
}

void BM_HistoryStepOutputs(benchmark::State& state) {
  Root root;
  auto st = full_state(state.range(0) != 0);
  for (auto _ : state) tessad::write_history_outputs(*st);
}
BENCHMARK(BM_HistoryStepOutputs)->Arg(0)->Arg(1)->ArgName("meta")->Unit(benchmark::kMillisecond);

void BM_RenderOneGraph(benchmark::State& state) {
  auto st = full_state(state.range(0) != 0);
  std::string out;
  for (auto _ : state) {
    tessad::render_svg(out, *st, 5);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_RenderOneGraph)->Arg(0)->Arg(1)->ArgName("meta")->Unit(benchmark::kMicrosecond);

void BM_RenderHistoryXml(benchmark::State& state) {
  auto st = full_state(false);
  std::string out;
  for (auto _ : state) {
    tessad::render_history_xml(out, *st);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RenderHistoryXml)->Unit(benchmark::kMicrosecond);

void BM_RenderCurrentValueXml(benchmark::State& state) {
  auto st = full_state(false);
  std::string out;
  std::tm now{};
  for (auto _ : state) {
    tessad::render_compact_xml(out, *st, now);
    tessad::render_sensordata_xml(out, *st, now);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RenderCurrentValueXml)->Unit(benchmark::kMicrosecond);

void BM_CurrentValueXml(benchmark::State& state) {
  Root root;
  auto st = full_state(false);
  for (auto _ : state) tessad::write_data_files(*st);
}
BENCHMARK(BM_CurrentValueXml)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
