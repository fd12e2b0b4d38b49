// pinpoke and pinflip as built programs: their prints, exit statuses, the
// /dev/mem path on a host, and what they leave in the board's state file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/lib/process.h"
#include "tests/lib/root.h"

namespace korvex::test {
namespace {

class PinTools : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korvex-pins-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    board_ = dir_ + "/board";
    ::unsetenv("KORVEX_BOARD");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  RunResult run_on_board(const std::string& program, const std::string& board_text) {
    std::ofstream(board_) << board_text;
    return run({bin(program)}, "", Env{{{"KORVEX_BOARD", board_}}});
  }

  std::string dir_;
  std::string board_;
};

TEST_F(PinTools, PinpokePrintsAndReturnsTheInvertedLevel) {
  struct Case {
    const char* board;
    const char* out;
    int status;
  } cases[] = {{"pin PD15 0\n", "1\n", 1}, {"pin PD15 1\n", "0\n", 0}};
  for (const Case& c : cases) {
    RunResult r = run_on_board("pinpoke", c.board);
    EXPECT_EQ(r.out, c.out) << c.board;
    EXPECT_EQ(r.status, c.status) << c.board;
    EXPECT_EQ(r.err, "");
  }
  // PD15 was driven high before it was let go.
  EXPECT_NE(slurp(board_ + ".state").find("pin PD15 1\n"), std::string::npos);
}

TEST_F(PinTools, PinflipSetsPA29AndSaysZero) {
  RunResult r = run_on_board("pinflip", "");
  EXPECT_EQ(r.out, "PA29=0");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(slurp(board_ + ".state"), "pin PA29 1\n");
  // Another program on the same board adds its outputs and keeps these.
  EXPECT_EQ(run({bin("pinpoke")}, "", Env{{{"KORVEX_BOARD", board_}}}).status, 1);
  EXPECT_EQ(slurp(board_ + ".state"), "pin PA29 1\npin PD15 1\n");
}

TEST_F(PinTools, WithoutABoardOrDevMemNothingIsTouched) {
  // A root without dev/mem: the board's CPU takes the open path and fails,
  // any other CPU never maps anything.
  TempRoot root;
  std::vector<Env> envs{Env{{{"KORVEX_ROOT", root.dir()}}}};
#if !defined(__arm__) && !defined(__aarch64__)
  // Without a root the host's own /dev/mem is left alone as well.
  envs.push_back(Env{{{"KORVEX_ROOT", ""}}});
#endif
  for (const Env& env : envs) {
    for (const char* program : {"pinpoke", "pinflip"}) {
      RunResult r = run({bin(program)}, "", env);
      EXPECT_EQ(r.err, "Cannot open /dev/mem.\n") << program;
      EXPECT_EQ(r.out, "") << program;
      EXPECT_EQ(r.status, 1) << program;
    }
  }
}

// A board file that is missing, endless, a FIFO without a writer or a
// directory ends the program at once with the message, for the GPIO-level
// board (pinpoke) and the peers' program (simad) alike.
TEST_F(PinTools, UnusableBoardFileIsAnErrorNotAnEmptyBoard) {
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ + "/dir");
  for (const std::string& board : {dir_ + "/nothing", std::string("/dev/zero"), dir_ + "/fifo", dir_ + "/dir"}) {
    for (const char* program : {"pinpoke", "simad"}) {
      RunResult r = run({bin(program)}, "", Env{{{"KORVEX_BOARD", board}}}, std::chrono::seconds(5));
      EXPECT_FALSE(r.timed_out) << program << " " << board;
      EXPECT_EQ(r.status, 1) << program << " " << board;
      EXPECT_EQ(r.out, "") << program << " " << board;
      EXPECT_NE(r.err.find("Cannot open board file " + board + "."), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace korvex::test
