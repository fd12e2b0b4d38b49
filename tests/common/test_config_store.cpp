// The configuration store against real database files, with a second
// process holding locks where the retries are under test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/config_store.h"
#include "tests/lib/root.h"

using korvex::test::TempRoot;
namespace store = korvex::store;
using Clock = std::chrono::steady_clock;

namespace {

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    db = store::create_config();
    ASSERT_TRUE(db);
  }
  std::string read(const char* tag) {
    char out[store::kValueSize];
    lese_config_string(db.get(), tag, out);
    return out;
  }
  // The rows a tag has, and their raw values, straight from SQLite.
  int rows(const char* tag) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM config WHERE tag=?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, tag, -1, SQLITE_STATIC);
    sqlite3_step(st);
    int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
  }
  std::string stored(const char* tag) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT value FROM config WHERE tag=?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, tag, -1, SQLITE_STATIC);
    std::string v = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    return v;
  }
  TempRoot root;
  store::Db db;
};

// A second process that takes a lock with `begin` and keeps it for hold_ms.
class LockHolder {
 public:
  LockHolder(const std::string& path, const char* begin, int hold_ms) {
    int p[2];
    if (pipe(p) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(p[0]);
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      char ok = sqlite3_exec(db, begin, nullptr, nullptr, nullptr) == SQLITE_OK ? 'y' : 'n';
      if (write(p[1], &ok, 1) != 1) _exit(1);
      usleep(static_cast<useconds_t>(hold_ms) * 1000);
      sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      _exit(0);
    }
    close(p[1]);
    char c = 'n';
    locked_ = read(p[0], &c, 1) == 1 && c == 'y';
    close(p[0]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

}  // namespace

TEST_F(Store, InsertThenUpdateKeepsOneRow) {
  schreibe_config_string(db.get(), "/control/tessad/log_level", "3");
  schreibe_config_string(db.get(), "/control/tessad/log_level", "4");
  EXPECT_EQ(rows("/control/tessad/log_level"), 1);
  EXPECT_EQ(read("/control/tessad/log_level"), "4");
  EXPECT_EQ(lese_config_int(db.get(), "/control/tessad/log_level"), 4);
}

TEST_F(Store, NullValueReadsEmptyAndIsUpdatedInPlace) {
  sql_ausfuehren(db.get(), "INSERT INTO config (tag,value) values ('/n',NULL);", 1);
  EXPECT_EQ(read("/n"), "");
  EXPECT_EQ(lese_config_int(db.get(), "/n"), 0);
  // A NULL row is a row: the write updates it rather than adding one that
  // the reads would never reach.
  schreibe_config_string(db.get(), "/n", "x");
  EXPECT_EQ(rows("/n"), 1);
  EXPECT_EQ(read("/n"), "x");
}

TEST_F(Store, AnyTextRoundTrips) {
  const std::string long_value(400, 'v');
  struct Case {
    std::string tag, value, read_back;
  } cases[] = {
      {"/q/it's", "it's", "it's"},
      {"/q/drop", "'); DROP TABLE config; --", "'); DROP TABLE config; --"},
      {"/q/fmt", "%s%n \"quoted\" \xFC", "%s%n \"quoted\" \xFC"},
      {"/q/empty", "", ""},
      {"/q/299", std::string(299, 'x'), std::string(299, 'x')},
      // Stored whole; the 300-byte read buffer cuts it.
      {"/q/long", long_value, long_value.substr(0, 299)},
  };
  for (const auto& c : cases) {
    schreibe_config_string(db.get(), c.tag.c_str(), c.value.c_str());
    EXPECT_EQ(read(c.tag.c_str()), c.read_back) << c.tag;
    EXPECT_EQ(stored(c.tag.c_str()), c.value) << c.tag;
  }
  EXPECT_EQ(rows("/q/it's"), 1);
}

TEST_F(Store, NumbersAsTextAndBack) {
  schreibe_config_float(db.get(), "/f/a", 1.005);
  schreibe_config_float(db.get(), "/f/b", -0.5);
  schreibe_config_float(db.get(), "/f/c", 21.456);
  schreibe_config_int(db.get(), "/i/a", -12);
  EXPECT_EQ(stored("/f/a"), "1.00");  // 1.005 is just below in binary
  EXPECT_EQ(stored("/f/b"), "-0.50");
  EXPECT_EQ(stored("/f/c"), "21.46");
  EXPECT_EQ(stored("/i/a"), "-12");
  EXPECT_DOUBLE_EQ(lese_config_float(db.get(), "/f/c"), 21.46);

  struct Case {
    const char* text;
    double f;
    long i;
  } cases[] = {
      {"abc", 0.0, 0},         {"7.9", 7.9, 7},         {" 42x", 42.0, 42},
      {"-3", -3.0, -3},        {"3000000000", 3e9, 2147483647},  // the board's 32-bit atol
      {"-3000000000", -3e9, -2147483647L - 1},
  };
  for (const auto& c : cases) {
    schreibe_config_string(db.get(), "/n/x", c.text);
    EXPECT_DOUBLE_EQ(lese_config_float(db.get(), "/n/x"), c.f) << c.text;
    EXPECT_EQ(lese_config_int(db.get(), "/n/x"), c.i) << c.text;
  }
  EXPECT_EQ(lese_config_int(db.get(), "/absent"), 0);
  EXPECT_EQ(lese_config_float(db.get(), "/absent"), 0.0);
}

TEST_F(Store, DirectFormsUseTheRootedDatabase) {
  schreibe_config_int_direkt("/d/i", 17);
  schreibe_config_float_direkt("/d/f", 2.5);
  schreibe_config_string_direkt("/d/s", "o'k");
  EXPECT_EQ(stored("/d/i"), "17");
  EXPECT_EQ(lese_config_int_direkt("/d/i"), 17);
  EXPECT_DOUBLE_EQ(lese_config_float_direkt("/d/f"), 2.5);
  char out[store::kValueSize];
  lese_config_string_direkt("/d/s", out);
  EXPECT_STREQ(out, "o'k");
}

TEST(StoreMissing, DirectFormsReportAMissingDatabaseAndCreateNothing) {
  TempRoot root;
  testing::internal::CaptureStderr();
  EXPECT_EQ(lese_config_int_direkt("/x"), 0);
  schreibe_config_int_direkt("/x", 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SQL error #14: unable to open database file (nach 0 Versuchen)\n"), std::string::npos) << err;
  EXPECT_FALSE(root.exists("/etc/korvexenv/config.s3db"));
}

// A failure other than busy is reported once and the caller goes on.
TEST(StoreFailures, ReportedOnceInTwoLines) {
  TempRoot root;
  store::Db db = store::create_config("/tmp/other.s3db");
  ASSERT_TRUE(db);
  sql_ausfuehren(db.get(), "DROP TABLE config;", 1);
  char out[store::kValueSize] = "junk";
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string err;
  } cases[] = {
      {"read without table", [&] { lese_config_string(db.get(), "/x", out); },
       "(SQL: \"SELECT value FROM config WHERE tag='/x';\"\n"
       "SQL error #1: no such table: config (nach 0 Versuchen)\n"},
      {"write without table", [&] { schreibe_config_string(db.get(), "/x", "1"); },
       "(SQL: \"SELECT value FROM config WHERE tag='/x';\"\n"
       "SQL error #1: no such table: config (nach 0 Versuchen)\n"},
      {"bad statement", [&] { sql_ausfuehren(db.get(), "SELEC 1;", 0); },
       "(SQL: \"SELEC 1;\"\nSQL error #1: near \"SELEC\": syntax error (nach 0 Versuchen)\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    c.call();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.name;
  }
  EXPECT_STREQ(out, "");
}

// A caller whose database could not be opened holds no connection: every
// access says so instead of failing silently.
TEST(StoreFailures, NoConnectionIsReported) {
  char out[store::kValueSize] = "junk";
  struct Case {
    const char* name;
    std::function<bool()> call;
    const char* shown;
  } cases[] = {
      {"read", [&] { return store::read_string(nullptr, "/x", out); }, "SELECT value FROM config WHERE tag='/x';"},
      {"exec", [] { return store::exec(nullptr, "DELETE FROM config;", 1); }, "DELETE FROM config;"},
      {"for_each", [] { return store::for_each(nullptr, "/control/", [](const char*, const char*) {}); },
       "SELECT tag, value FROM config WHERE substr(tag, 1, length(?1)) = ?1 ORDER BY tag, rowid;"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("(SQL: \"") + c.shown + "\"\nSQL error #21: no database connection (nach 0 Versuchen)\n")
        << c.name;
  }
  EXPECT_STREQ(out, "");
}

// Another process holds the database for about a second: reads and writes
// wait their turn and nothing is lost.
TEST_F(Store, WriteWaitsForALockAndLands) {
  struct Case {
    const char* begin;
  } cases[] = {
      {"BEGIN IMMEDIATE; INSERT INTO config (tag,value) values ('/holder','1');"},  // writers wait (66 ms steps)
      {"BEGIN EXCLUSIVE;"},                                                          // readers wait too (25 ms steps)
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string tag = "/wait/" + std::to_string(n++);
    LockHolder holder(root.path(store::kConfigDbPath), c.begin, 1000);
    ASSERT_TRUE(holder.locked()) << c.begin;
    testing::internal::CaptureStderr();
    auto t0 = Clock::now();
    schreibe_config_string(db.get(), tag.c_str(), "landed");
    double waited = seconds_since(t0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.begin;
    EXPECT_GT(waited, 0.8) << c.begin;
    EXPECT_LT(waited, 4.0) << c.begin;
    EXPECT_EQ(read(tag.c_str()), "landed") << c.begin;
  }
  EXPECT_EQ(read("/holder"), "1");
}

TEST_F(Store, LockHeldPastAllRetriesIsReportedAfter76Attempts) {
  LockHolder holder(root.path(store::kConfigDbPath), "BEGIN IMMEDIATE;", 8000);
  ASSERT_TRUE(holder.locked());
  testing::internal::CaptureStderr();
  auto t0 = Clock::now();
  schreibe_config_string(db.get(), "/late", "v");
  double waited = seconds_since(t0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "(SQL: \"INSERT INTO config (tag,value) values ('/late','v');\"\n"
            "SQL error #5: database is locked (nach 76 Versuchen)\n");
  // 76 attempts, each followed by 66 ms.
  EXPECT_GT(waited, 76 * 0.066 - 0.05);
  EXPECT_LT(waited, 7.5);
  EXPECT_EQ(read("/late"), "");
}

// Writers in several processes race on the same new tags: every writer
// writes tag i at the same moment (a 30 ms slot per tag on the monotonic
// clock, which all processes share), so each tag is a race of its own and no
// writer is starved by the others' back-to-back writes. Every write lands
// and no tag gets a second row.
TEST_F(Store, ConcurrentWritersOfNewTagsLeaveOneRowEach) {
  constexpr int kWriters = 4;
  constexpr int kTags = 100;
  constexpr auto kSlot = std::chrono::milliseconds(30);
  const auto start = Clock::now() + std::chrono::milliseconds(300);
  pid_t pids[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    pids[w] = fork();
    ASSERT_GE(pids[w], 0);
    if (pids[w] == 0) {
      store::Db own = store::open_config();
      if (!own) _exit(2);
      // Without the sync a write fits its slot on a busy machine.
      sqlite3_exec(own.get(), "PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
      bool all = true;
      for (int i = 0; i < kTags; ++i) {
        std::this_thread::sleep_until(start + i * kSlot);
        std::string tag = "/race/" + std::to_string(i);
        all = store::write_string(own.get(), tag.c_str(), std::to_string(w).c_str()) && all;
      }
      _exit(all ? 0 : 1);
    }
  }
  for (pid_t pid : pids) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  int doubled = 0;
  for (int i = 0; i < kTags; ++i) {
    std::string tag = "/race/" + std::to_string(i);
    doubled += rows(tag.c_str()) != 1;
    std::string v = read(tag.c_str());
    EXPECT_TRUE(v.size() == 1 && v[0] >= '0' && v[0] < '0' + kWriters) << tag << " = " << v;
  }
  EXPECT_EQ(doubled, 0);
}
