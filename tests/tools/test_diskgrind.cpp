// diskgrind as the real program: a full run with odd sizes, an error half way
// (a file size limit), Ctrl-C in the middle, usage errors. Every case ends
// with its test files gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/lib/process.h"
#include "tests/lib/root.h"

namespace korvex::test {
namespace {

class Diskgrind : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korvex-grind-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(dir_ + "-out");
  }

  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  std::string dir_;
};

TEST_F(Diskgrind, WritesChecksAndRemovesItsFiles) {
  struct Case {
    const char* size;
    const char* count;
    const char* write_line;
  } cases[] = {
      {"1k", "3", "write 3 files of 1024 bytes, 0.00 MB in "},
      // Not a whole number of words, and more than one 64 KB chunk.
      {"70001", "2", "write 2 files of 70001 bytes, 0.13 MB in "},
      {"1M", "2", "write 2 files of 1048576 bytes, 2.00 MB in "},
  };
  std::filesystem::create_directory(dir_ + "/keep");
  for (const Case& c : cases) {
    RunResult r = run({bin("diskgrind"), dir_, c.size, c.count});
    EXPECT_EQ(r.status, 0) << c.size << r.err;
    EXPECT_EQ(r.out.rfind(c.write_line, 0), 0u) << r.out;
    EXPECT_NE(r.out.find(std::string("\nread  ") + c.count + " files of "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" MB/s\n"), std::string::npos) << r.out;
    EXPECT_EQ(left(), std::vector<std::string>{"keep"}) << c.size;
  }
}

TEST_F(Diskgrind, AFailedWriteNamesTheFileAndCleansUp) {
  // A file size limit of 32 blocks (16 or 32 KB, as the shell counts them):
  // 8 KB files fit, the first 40 KB file cannot.
  const char* limited = "ulimit -f 32 && exec \"$0\" \"$@\"";
  RunResult r = run({"/bin/sh", "-c", limited, bin("diskgrind"), dir_, "8k", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run({"/bin/sh", "-c", limited, bin("diskgrind"), dir_, "40k", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "diskgrind: cannot write " + dir_ + "/diskgrind-000001.dat: File too large\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(left().empty());
}

TEST_F(Diskgrind, AnExistingFileIsNeverOverwritten) {
  std::filesystem::create_directory(dir_ + "/diskgrind-000002.dat");
  RunResult r = run({bin("diskgrind"), dir_, "4k", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "diskgrind: cannot create " + dir_ + "/diskgrind-000002.dat: File exists\n");
  EXPECT_EQ(left(), std::vector<std::string>{"diskgrind-000002.dat"});
}

TEST_F(Diskgrind, CtrlCStopsAndRemovesTheFiles) {
  std::filesystem::create_directory(dir_ + "-out");
  // 300 MB if it ran through; it is stopped after its first files.
  Process p({bin("diskgrind"), dir_, "1M", "300"}, dir_ + "-out");
  ASSERT_TRUE(eventually([&] { return left().size() >= 2; }, std::chrono::seconds(20)));
  EXPECT_EQ(p.stop(SIGINT), 130);
  EXPECT_TRUE(left().empty());
  EXPECT_NE(p.err().find("diskgrind: interrupted; test files removed\n"), std::string::npos) << p.err();
}

TEST_F(Diskgrind, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"/tmp"}, {"/tmp", "1k"}, {"/tmp", "0", "1"}, {"/tmp", "1k", "0"}, {"/tmp", "1G", "1"},
      {"/tmp", "1k", "2k"}, {"/tmp", "-1", "1"}, {"", "1k", "1"}, {"/tmp", "1k", "1", "x"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv{bin("diskgrind")};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv);
    std::string shown = args.size() > 1 ? args[1] : "(few)";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.err.rfind("usage: diskgrind DIR SIZE COUNT\n", 0), 0u) << shown;
  }
}

}  // namespace
}  // namespace korvex::test
