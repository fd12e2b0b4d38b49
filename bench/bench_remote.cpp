// tessad's remote page poll with a full table: 32 pages of 32 remote sensors.
// Measures one pass that finds every page (take the file, read it, 32
// lookups, delete it) for a small page of 32 values and for a page near the
// 128000-byte buffer with the values at its end, and one pass that finds no
// page and only ages the values. Runs in a temporary root at log level 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/support/tessad_root.h"
#include "common/config_store.h"
#include "common/log.h"
#include "tessad/remote.h"
#include "tessad/state.h"

namespace {

constexpr int kPages = 32;
constexpr int kSensors = 32;

struct Root : bench::Root {
  std::unique_ptr<tessad::State> st = std::make_unique<tessad::State>();

  Root() {
    korvex::log::setup("/www/reports/tessad.log", 0, korvex::log::Form::with_console);
    st->config = korvex::store::create_config();
    sqlite3* db = st->config.get();
    char tag[128];
    schreibe_config_int(db, "/control/sensors_remote/max_pages", kPages);
    for (int a = 0; a < kPages; ++a) {
      std::snprintf(tag, sizeof tag, "/control/sensors_remote/page%d/enabled", a);
      schreibe_config_int(db, tag, 1);
      std::snprintf(tag, sizeof tag, "/control/sensors_remote/page%d/local_filename", a);
      schreibe_config_string(db, tag, page_name(a).c_str());
      std::snprintf(tag, sizeof tag, "/control/sensors_remote/page%d/max_sensors", a);
      schreibe_config_int(db, tag, kSensors);
      std::snprintf(tag, sizeof tag, "/control/sensors_remote/page%d/max_age", a);
      schreibe_config_int(db, tag, 300);
      for (int i = 0; i < kSensors; ++i) {
        std::snprintf(tag, sizeof tag, "/control/sensors_remote/page%d/sensor%d/xmltag", a, i);
        schreibe_config_string(db, tag, ("data.v" + std::to_string(i)).c_str());
        std::snprintf(tag, sizeof tag, "/control/sensors_remote/page%d/sensor%d/target", a, i);
        schreibe_config_int(db, tag, (a * kSensors + i) % 128);
      }
    }
    tessad::load_remote_pages(*st);
  }
  // The state goes before its root.
  ~Root() { st.reset(); }

  static std::string page_name(int a) { return "/tmp/remote" + std::to_string(a) + ".xml"; }

  // A page of 32 values, led by `padding` bytes of other content.
  static std::string page_text(std::size_t padding) {
    std::string text = "<?xml version=\"1.0\"?>\n<page>" + std::string(padding, ' ') + "<data>";
    for (int i = 0; i < kSensors; ++i) {
      text += "<v" + std::to_string(i) + ">" + std::to_string(20 + i) + ".5</v" + std::to_string(i) + ">";
    }
    return text + "</data></page>\n";
  }

  void drop_pages(const std::string& text) const {
    for (int a = 0; a < kPages; ++a) {
      FILE* f = std::fopen((dir() + page_name(a)).c_str(), "w");
      if (f == nullptr) continue;
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
};

void poll_with_pages(benchmark::State& state, std::size_t padding) {
  Root root;
  const std::string text = Root::page_text(padding);
  for (auto _ : state) {
    state.PauseTiming();
    root.drop_pages(text);
    state.ResumeTiming();
    tessad::remote_poll(*root.st);
  }
  state.counters["page_bytes"] = static_cast<double>(text.size());
}

void BM_RemotePollSmallPages(benchmark::State& state) { poll_with_pages(state, 0); }
void BM_RemotePollLargePages(benchmark::State& state) { poll_with_pages(state, 120000); }

void BM_RemotePollAgingOnly(benchmark::State& state) {
  Root root;
  for (auto _ : state) tessad::remote_poll(*root.st);
}

BENCHMARK(BM_RemotePollSmallPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemotePollLargePages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemotePollAgingOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
