// The per-pass cost of the reporting steps of tessad when nothing is due:
// 128 enabled alerts that stay false, the status-mail check within an
// already checked minute, and the LCD step between two sensors; plus
// building one measurement record of 128 fields. Runs in a temporary root without segments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "bench/support/tessad_root.h"
#include "common/clock.h"
#include "common/config_store.h"
#include "common/log.h"
#include "tessad/alerts.h"
#include "tessad/lcd.h"
#include "tessad/mail.h"
#include "tessad/measurement_db.h"
#include "tessad/state.h"

namespace {

struct Fixture {
  bench::Root root;
  tessad::State st;
  Fixture() {
    korvex::log::setup(tessad::kLogFile, 0, korvex::log::Form::with_console);
    korvex::store::create_config();
    st.config = korvex::store::open_config();
    sqlite3* db = st.config.get();
    schreibe_config_int(db, "/alerts/max_alert", 128);
    schreibe_config_int(db, "/sys/network/mail/max_recipient", 50);
    for (int i = 0; i < 128; ++i) {
      char tag[64];
      std::snprintf(tag, sizeof tag, "/alerts/alert%d/enabled", i);
      schreibe_config_int(db, tag, 1);
      std::snprintf(tag, sizeof tag, "/alerts/alert%d/sensor", i);
      schreibe_config_int(db, tag, i);
      std::snprintf(tag, sizeof tag, "/alerts/alert%d/operator", i);
      schreibe_config_int(db, tag, 4);
      std::snprintf(tag, sizeof tag, "/alerts/alert%d/constant", i);
      schreibe_config_float(db, tag, 1000.0);
    }
    for (int i = 0; i < 128; ++i) st.logical[i].value_float = 20.0 + i * 0.01;
    tessad::load_alerts(st);
    tessad::load_statusmails(st);
    st.db.fields = 128;
    korvex::clock::set_fake(std::time(nullptr));
  }
  ~Fixture() { korvex::clock::clear_fake(); }
};

void BM_AlertsAllFalse(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) tessad::run_alerts(f.st);
}
BENCHMARK(BM_AlertsAllFalse);

void BM_StatusMailSameMinute(benchmark::State& state) {
  Fixture f;
  tessad::check_statusmail(f.st);  // takes this minute
  for (auto _ : state) tessad::check_statusmail(f.st);
}
BENCHMARK(BM_StatusMailSameMinute);

void BM_LcdBetweenSensors(benchmark::State& state) {
  Fixture f;
  f.st.settings.lcd_enabled = 1;
  for (auto _ : state) {
    f.st.reporting.lcd.countdown = 5;
    tessad::lcd_status_output(f.st);
  }
}
BENCHMARK(BM_LcdBetweenSensors);

void BM_MeasurementInsert128(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(tessad::measurement_insert(f.st));
}
BENCHMARK(BM_MeasurementInsert128);

}  // namespace
BENCHMARK_MAIN();
