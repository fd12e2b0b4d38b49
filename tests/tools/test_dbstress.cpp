// dbstress as the real program in a temporary root: counted runs across
// writer processes, a run stopped with Ctrl-C, writes given up under a held
// lock, usage errors.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/lib/config.h"
#include "tests/lib/process.h"
#include "tests/lib/root.h"

namespace korvex::test {
namespace {

constexpr const char* kTag = "/control/dbstress/counter";

RunResult dbstress(std::vector<std::string> args) {
  args.insert(args.begin(), bin("dbstress"));
  return run(args, "", {}, std::chrono::seconds(60));
}

// The summary line: "dbstress: N writes in ...".
std::string summary(const std::string& out) {
  auto at = out.rfind("dbstress: ");
  return at == std::string::npos ? "" : out.substr(at);
}

int rows_of(const TempRoot& root, const std::string& tag) {
  sqlite3* db = nullptr;
  sqlite3_open(root.path("/etc/korvexenv/config.s3db").c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM config WHERE tag=?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, tag.c_str(), -1, SQLITE_TRANSIENT);
  int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

TEST(Dbstress, CountedRunSplitsTheWritesAndKeepsOneRow) {
  struct Case {
    std::vector<std::string> args;
    std::string tag;
    std::string before;  // "" when the key is absent at the start
    const char* writers;
    const char* writes;
  } cases[] = {
      {{"-n", "40"}, kTag, "", "1 writer rewriting", "dbstress: 40 writes in "},
      // Three writers racing on a new key: it is made once, before them.
      {{"-n", "120", "-w", "3", "-k", "/x/fresh"}, "/x/fresh", "", "3 writers rewriting", "dbstress: 120 writes in "},
      // More writers than writes: only as many as have work.
      {{"-w", "5", "-n", "2", "-k", "/x/kept"}, "/x/kept", "it's mine", "2 writers rewriting", "dbstress: 2 writes in "},
  };
  for (const Case& c : cases) {
    TempRoot root;
    make_config();
    if (!c.before.empty()) set_config(c.tag, c.before);
    RunResult r = dbstress(c.args);
    const std::string shown = c.args[1];
    EXPECT_EQ(r.status, 0) << shown << r.err;
    EXPECT_NE(r.out.find(c.writers), std::string::npos) << r.out;
    std::string sum = summary(r.out);
    EXPECT_EQ(sum.rfind(c.writes, 0), 0u) << r.out;
    EXPECT_NE(sum.find(", retried "), std::string::npos) << sum;
    EXPECT_NE(sum.find(", lost 0\n"), std::string::npos) << sum;
    EXPECT_EQ(rows_of(root, c.tag), 1) << shown;
    if (!c.before.empty()) {
      EXPECT_EQ(get_config(c.tag), c.before) << "the earlier value is put back";
    } else {
      EXPECT_NE(get_config(c.tag), "") << shown;
    }
  }
}

TEST(Dbstress, EndlessRunReportsEverySecondAndSumsUpOnCtrlC) {
  TempRoot root;
  make_config();
  Process p({bin("dbstress"), "-w", "2"}, root.dir());
  ASSERT_TRUE(eventually([&] { return p.out().find(" s  ") != std::string::npos; }, std::chrono::seconds(20)))
      << p.out() << p.err();
  EXPECT_EQ(p.stop(SIGINT), 0) << p.err();
  std::string out = p.out();
  // A per-second line has the rate and the latencies.
  auto line = out.find(" s  ");
  ASSERT_NE(line, std::string::npos);
  std::string first = out.substr(line, out.find('\n', line) - line);
  for (const char* part : {" writes/s, median ", " ms, p99 ", " ms, max ", " ms, retried ", ", lost 0"}) {
    EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
  }
  std::string sum = summary(out);
  EXPECT_EQ(sum.rfind("dbstress: ", 0), 0u) << out;
  EXPECT_NE(sum.find(" writes in "), std::string::npos) << out;
  EXPECT_NE(sum.find(", lost 0\n"), std::string::npos) << out;
  EXPECT_EQ(rows_of(root, kTag), 1);
}

TEST(Dbstress, WritesGivenUpUnderAHeldLockAreLostAndFailTheRun) {
  TempRoot root;
  make_config({{kTag, "5"}});
  // Another connection holds the write lock for the whole run; reading stays
  // possible, so each write waits 51 times and is given up.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(root.path("/etc/korvexenv/config.s3db").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  RunResult r = dbstress({"-n", "1"});
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(summary(r.out).find("dbstress: 1 writes in "), std::string::npos) << r.out;
  EXPECT_NE(summary(r.out).find(", retried 0, lost 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("database is locked (nach 51 Versuchen)\n"), std::string::npos) << r.err;
  EXPECT_EQ(get_config(kTag), "5");
}

TEST(Dbstress, UsageErrorsAndAMissingDatabase) {
  TempRoot root;
  const std::vector<std::vector<std::string>> usage = {
      {"-w", "0"}, {"-w", "65"}, {"-n", "0"}, {"-n", "-3"}, {"-n", "12x"}, {"-k", ""}, {"-q"}, {"extra"},
  };
  for (const auto& args : usage) {
    RunResult r = dbstress(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("usage: dbstress [-k TAG] [-n WRITES] [-w WRITERS]"), std::string::npos) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
  RunResult r = dbstress({"-n", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "dbstress: no configuration database at " + root.path("/etc/korvexenv/config.s3db") +
                       " (run confdb init first)\n");
}

}  // namespace
}  // namespace korvex::test
