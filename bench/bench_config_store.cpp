// Reads from the configuration store on a warm connection, against a table
// as large as a fully configured controller's (30,000 tags).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/config_store.h"

namespace {

constexpr int kTags = 30000;

// Row i becomes sensor i/8, channel i%8; for example, i = 29 gives
// "/control/sensors_i2c/sensor3/channel5", and the 30,000 rows span sensors 0 to 3749.
void tag_name(char* out, std::size_t size, int i) {
  std::snprintf(out, size, "/control/sensors_i2c/sensor%d/channel%d", i / 8, i % 8);
}

// A fresh database with kTags rows, removed again at the end.
class Fixture {
 public:
  Fixture() {
    unsetenv("KORVEX_ROOT");
    char dir[] = "/tmp/korvex-bench-XXXXXX";
    // On failure `db_` stays empty, so `db()` returns null and each benchmark skips with an error.
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    path_ = dir_ + "/config.s3db";
    db_ = korvex::store::create_config(path_.c_str());
    if (!db_) return;
    // One transaction around every insert lets the 30,000 rows commit once rather than once per
    // statement.
    sqlite3_exec(db_.get(), "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_.get(), "INSERT INTO config (tag,value) values (?1,?2);", -1, &st, nullptr);
    for (int i = 0; i < kTags; ++i) {
      char tag[96];
      tag_name(tag, sizeof tag, i);
      // SQLITE_TRANSIENT makes SQLite copy the text, because `tag` is overwritten on the next
      // pass.
      sqlite3_bind_text(st, 1, tag, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, i);
      sqlite3_step(st);
      // The reset lets the same prepared statement run again with the next bindings.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db_.get(), "COMMIT;", nullptr, nullptr, nullptr);
  }
  ~Fixture() {
    // The handle is released before the directory holding its file is removed.
    db_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  sqlite3* db() const { return db_.get(); }

 private:
  std::string dir_, path_;
  korvex::store::Db db_;
};

void BM_lese_config_int(benchmark::State& state) {
  Fixture f;
  if (f.db() == nullptr) {
    state.SkipWithError("cannot create the database");
    return;
  }
  char tags[256][96];
  // Spread over the whole table, so the index has to do the work.
  for (int i = 0; i < 256; ++i) tag_name(tags[i], sizeof tags[i], (i * 7919) % kTags);
  long sum = 0;
  int n = 0;
  for (auto _ : state) {
    // `& 255` wraps the counter, cycling through the 256 prepared tags.
    sum += lese_config_int(f.db(), tags[n++ & 255]);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_lese_config_int)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_lese_config_int_absent(benchmark::State& state) {
  Fixture f;
  if (f.db() == nullptr) {
    state.SkipWithError("cannot create the database");
    return;
  }
  long sum = 0;
  for (auto _ : state) sum += lese_config_int(f.db(), "/control/not/there");
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_lese_config_int_absent)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
