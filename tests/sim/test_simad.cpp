// simad, the real program: it serves the LCD module from a board-file line to
// the real panad and panlink, follows changes of the board file, records the
// display in the state file, and goes away cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/fd.h"
#include "lcd/lcd_packet.h"
#include "tests/lib/config.h"
#include "tests/lib/process.h"
#include "tests/lib/root.h"

using namespace korvex::test;

namespace {

class Simad : public ::testing::Test {
 protected:
  // The board file is replaced by a rename, as a reader must never see half of it.
  void write_board(const std::string& text) {
    root.write("/etc/test.board.part", text);
    std::filesystem::rename(root.path("/etc/test.board.part"), board);
  }

  void start(const std::string& text) {
    write_board(text);
    simad = std::make_unique<Process>(std::vector<std::string>{bin("simad"), board}, root.dir());
  }

  bool linked(const std::string& dev) {
    return eventually([&] { return std::filesystem::is_symlink(root.path(dev)); });
  }
  bool unlinked(const std::string& dev) {
    return eventually([&] { return !std::filesystem::is_symlink(root.path(dev)); });
  }

  bool state_has(const std::string& line) {
    return eventually([&] { return slurp(board + ".state").find(line + "\n") != std::string::npos; });
  }

  TempRoot root;
  std::string board = root.path("/etc/test.board");
  std::unique_ptr<Process> simad;
};

TEST_F(Simad, PanadShowsItsTwoLinesOnTheModuleFromTheBoardFile) {
  using namespace korvex::lcd;
  make_config({{kModelTag, "229"},
               {kPortTag, "54211"},
               {kRxUserTag, "admin"},
               {kRxPasswordTag, "geheim"},
               {kUserTag, "admin"},
               {kPasswordTag, "geheim"}});
  start("chip lm75 bus=0 addr=1\nserial lcd dev=/dev/ttyS2\n");
  ASSERT_TRUE(linked("/dev/ttyS2")) << simad->err();
  Process panad({bin("panad")}, root.dir());
  ASSERT_TRUE(eventually([&] { return panad.out().find("panad started.") != std::string::npos; })) << panad.out();
  EXPECT_TRUE(state_has("serial lcd dev=/dev/ttyS2 line0 \"** QM229 **     \""));
  EXPECT_TRUE(state_has("serial lcd dev=/dev/ttyS2 display on"));

  EXPECT_EQ(run({bin("panpost"), "0", "Temperatur 21.5 C"}).status, 0);
  EXPECT_EQ(run({bin("panpost"), "1", "Hi"}).status, 0);
  EXPECT_TRUE(state_has("serial lcd dev=/dev/ttyS2 line0 \"Temperatur 21.5 \"")) << slurp(board + ".state");
  EXPECT_TRUE(state_has("serial lcd dev=/dev/ttyS2 line1 \"Hi              \"")) << slurp(board + ".state");

  // SIGTERM: the link goes, the status is 0.
  EXPECT_EQ(simad->stop(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(root.path("/dev/ttyS2")));
  EXPECT_NE(simad->out().find("simad: serial lcd dev=/dev/ttyS2 gone\n"), std::string::npos) << simad->out();
  EXPECT_EQ(simad->err(), "");
}

TEST_F(Simad, FollowsTheBoardFileWithKeysAndPeersComingAndGoing) {
  start("serial lcd dev=/dev/ttyS2 key=ret\n");
  ASSERT_TRUE(linked("/dev/ttyS2")) << simad->err();
  Process panlink({bin("panlink"), "/dev/ttyS2", "Titel"}, root.dir());
  ASSERT_TRUE(state_has("serial lcd dev=/dev/ttyS2 line0 \"Titel           \"")) << panlink.out();
  korvex::UniqueFd keys(::open(root.path("/var/run/lcm_key").c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(keys.valid());
  std::string got;
  auto read_keys = [&](const std::string& want) {
    return eventually([&] {
      char buf[64];
      ssize_t n = ::read(keys.get(), buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      return got == want;
    });
  };
  // The key named at the start is not pressed; a changed one is, and a
  // rising count presses it again.
  write_board("serial lcd dev=/dev/ttyS2 key=up\n");
  EXPECT_TRUE(read_keys("UP\n")) << got;
  write_board("serial lcd dev=/dev/ttyS2 key=up presses=2\n");
  EXPECT_TRUE(read_keys("UP\nUP\nUP\n")) << got;

  // A second module appears, the first goes; the state keeps what it showed.
  write_board("serial lcd dev=/dev/ttyS3\n");
  EXPECT_TRUE(linked("/dev/ttyS3"));
  EXPECT_TRUE(unlinked("/dev/ttyS2"));
  EXPECT_TRUE(state_has("serial lcd dev=/dev/ttyS3 display off"));
  EXPECT_TRUE(state_has("serial lcd dev=/dev/ttyS2 line0 \"Titel           \""));
  EXPECT_EQ(simad->stop(SIGINT), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(root.path("/dev/ttyS3")));
}

TEST_F(Simad, ReportsWhatItCannotServe) {
  root.write("/dev/ttyS1", "a plain file\n");
  start(
      "chip lm75 bus=9\n"
      "serial lcd dev=/dev/ttyS1\n"
      "serial teleprinter dev=/dev/ttyS4\n"
      "http qm215 addr=127.0.0.5\n"
      "serial lcd\n"
      "serial lcd dev=/dev/ttyS2\n");
  ASSERT_TRUE(linked("/dev/ttyS2"));
  // Bad peer lines are simad's to report, bad chip lines are not.
  const std::string said[] = {
      "simad: " + root.path("/dev/ttyS1") + " is there and not a link; serial lcd dev=/dev/ttyS1 not served\n",
      board + ":3: unknown serial peer type \"teleprinter\"; line ignored\n",
      board + ":4: unknown http peer type \"qm215\"; line ignored\n",
      board + ":5: serial lcd without dev=; line ignored\n",
  };
  std::string err = simad->err();
  std::size_t length = 0;
  for (const std::string& line : said) {
    EXPECT_NE(err.find(line), std::string::npos) << err;
    length += line.size();
  }
  EXPECT_EQ(err.size(), length) << err;
  EXPECT_EQ(root.read("/dev/ttyS1"), "a plain file\n");
  EXPECT_EQ(simad->stop(SIGTERM), 0);
}

TEST_F(Simad, StartFailures) {
  RunResult usage = run({bin("simad")}, "", Env{{{"KORVEX_BOARD", ""}}});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "usage: simad [BOARD FILE]   (or KORVEX_BOARD=<board file> simad)\n");
  RunResult missing = run({bin("simad")}, "", Env{{{"KORVEX_BOARD", board}}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Cannot open board file " + board + ".\n");
}

}  // namespace
