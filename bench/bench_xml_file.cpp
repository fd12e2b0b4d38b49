// Tag-file lookups as tessad makes them: one remote page read once, then a
// value per remote sensor taken from the same text; and one xmltweak-style
// rewrite of a small settings file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/xml_file.h"

namespace {

// A page of the size tessad reads (about 128 KB): 32 sections of sensors,
// padded with markup the lookups have to walk past.
std::string make_page() {
  std::string page = "<?xml version=\"1.0\"?>\n<page>\n";
  for (int s = 0; page.size() < 120000; ++s) {
    page += "<s" + std::to_string(s) + ">";
    for (int v = 0; v < 8; ++v) page += "<v" + std::to_string(v) + ">" + std::to_string(s * 8 + v) + ".25</v" + std::to_string(v) + ">";
    page += "<note>padding <b>text</b> for the walk</note></s" + std::to_string(s) + ">\n";
  }
  return page + "</page>\n";
}

void BM_LookupOnPage(benchmark::State& state) {
  const std::string page = make_page();
  // The last sections are the worst case: every mark before them is passed.
  const std::string path = "page.s" + std::to_string(state.range(0)) + ".v7";
  for (auto _ : state) benchmark::DoNotOptimize(lese_xml_float(page.c_str(), path.c_str(), -1.0));
  state.SetLabel(std::to_string(page.size()) + " bytes");
}
BENCHMARK(BM_LookupOnPage)->Arg(0)->Arg(400);

void BM_WriteSettingsFile(benchmark::State& state) {
  char dir[] = "/tmp/korvex-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string file = std::string(dir) + "/set.xml";
  {
    std::ofstream out(file);
    for (int i = 0; i < 40; ++i) out << "<sec" << i << ">\n<val>" << i << "</val>\n</sec" << i << ">\n";
  }
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(schreibe_xml_int(file.c_str(), "sec20.val", ++n));
  std::remove(file.c_str());
  rmdir(dir);
}
BENCHMARK(BM_WriteSettingsFile);

}  // namespace

BENCHMARK_MAIN();
