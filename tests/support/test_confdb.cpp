// confdb, the admin command line, run as the real program in a temporary root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/lib/process.h"
#include "tests/lib/root.h"

using korvex::test::bin;
using korvex::test::RunResult;
using korvex::test::TempRoot;

namespace {

RunResult confdb(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), bin("confdb"));
  return korvex::test::run(args, input);
}

}  // namespace

TEST(Confdb, UsageErrorsExitTwo) {
  TempRoot root;
  const std::vector<std::vector<std::string>> cases = {
      {}, {"bogus"}, {"init", "x"}, {"get"}, {"set", "/a"}, {"set", "/a", "1", "2"}, {"dump", "/a", "/b"}, {"import"},
  };
  for (const auto& args : cases) {
    RunResult r = confdb(args);
    std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_NE(r.err.find("usage: confdb init"), std::string::npos) << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
}

TEST(Confdb, MissingDatabaseSaysSo) {
  TempRoot root;
  for (const auto& args : std::vector<std::vector<std::string>>{{"get", "/a"}, {"set", "/a", "1"}, {"dump"}}) {
    RunResult r = confdb(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "confdb: no configuration database at " + root.path("/etc/korvexenv/config.s3db") +
                         " (run confdb init first)\n")
        << args[0];
  }
  EXPECT_FALSE(root.exists("/etc/korvexenv/config.s3db"));
}

TEST(Confdb, InitSetGetDump) {
  TempRoot root;
  std::filesystem::remove_all(root.path("/etc"));
  ASSERT_EQ(confdb({"init"}).status, 0);
  ASSERT_TRUE(root.exists("/etc/korvexenv/config.s3db"));
  EXPECT_EQ(confdb({"set", "/control/b", "two words"}).status, 0);
  EXPECT_EQ(confdb({"set", "/control/a", "it's 1"}).status, 0);
  EXPECT_EQ(confdb({"set", "/other/c", "3"}).status, 0);
  EXPECT_EQ(confdb({"set", "/control/a", "it's 2"}).status, 0);
  // Running init again keeps the rows.
  EXPECT_EQ(confdb({"init"}).status, 0);

  RunResult got = confdb({"get", "/control/a"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "it's 2\n");
  RunResult absent = confdb({"get", "/nothing"});
  EXPECT_EQ(absent.status, 0);
  EXPECT_EQ(absent.out, "");

  EXPECT_EQ(confdb({"dump"}).out, "/control/a it's 2\n/control/b two words\n/other/c 3\n");
  EXPECT_EQ(confdb({"dump", "/control/"}).out, "/control/a it's 2\n/control/b two words\n");
  EXPECT_EQ(confdb({"dump", "/none"}).out, "");
}

TEST(Confdb, ValueTooLongForTheReadBufferIsRefused) {
  TempRoot root;
  ASSERT_EQ(confdb({"init"}).status, 0);
  ASSERT_EQ(confdb({"set", "/t", "old"}).status, 0);
  EXPECT_EQ(confdb({"set", "/t", std::string(299, 'x')}).status, 0);
  RunResult r = confdb({"set", "/t", std::string(300, 'y')});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "confdb: the value for /t is 300 characters long; at most 299 can be read back; nothing stored\n");
  EXPECT_EQ(confdb({"get", "/t"}).out, std::string(299, 'x') + "\n");
}

TEST(Confdb, ImportFromFileAndStandardInput) {
  TempRoot root;
  ASSERT_EQ(confdb({"init"}).status, 0);
  ASSERT_EQ(confdb({"set", "/a", "before"}).status, 0);
  root.write("/tmp/settings.txt",
             "# settings for the test\n"
             "\n"
             "/a   new value with  spaces \n"
             "   # indented comment\n"
             "/colour #FF0000\r\n"
             "/empty\n");
  RunResult r = confdb({"import", root.path("/tmp/settings.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(confdb({"dump"}).out, "/a new value with  spaces \n/colour #FF0000\n/empty \n");

  RunResult in = confdb({"import", "-"}, "/a from stdin\n/b 2");
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(confdb({"get", "/a"}).out, "from stdin\n");
  EXPECT_EQ(confdb({"get", "/b"}).out, "2\n");
}

TEST(Confdb, ImportWithABadLineImportsNothing) {
  TempRoot root;
  ASSERT_EQ(confdb({"init"}).status, 0);
  root.write("/tmp/bad.txt", "/a 1\n/b " + std::string(300, 'z') + "\n/c 3\n");
  RunResult r = confdb({"import", root.path("/tmp/bad.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "confdb: " + root.path("/tmp/bad.txt") +
                       " line 2: the value for /b is 300 characters long; at most 299 can be read back\n"
                       "confdb: nothing imported\n");
  EXPECT_EQ(confdb({"dump"}).out, "");

  RunResult missing = confdb({"import", root.path("/tmp/none.txt")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
}
