// busprobe and colpeek, the dual-RGB controller's bench tools, through their
// binaries on a simulated board.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/lib/process.h"
#include "tests/lib/sim_board.h"

using korvex::test::SimBoard;

namespace {
constexpr const char* kController = "dualrgb bus=0 group=0 port=0 addr=0";
}

// The tools run as programs on a board file; their log lands in the working
// directory, which the test points at its root.
class DimmerTools : public SimBoard {
 protected:
  void SetUp() override {
    SimBoard::SetUp();
    ASSERT_EQ(getcwd(old_cwd_, sizeof old_cwd_), old_cwd_);
    ASSERT_EQ(chdir(root_.dir().c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_), 0);
    SimBoard::TearDown();
  }
  korvex::test::RunResult tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{korvex::test::bin(args[0])};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    return korvex::test::run(argv, "", {{{"KORVEX_BOARD", board_path()}}});
  }
  char old_cwd_[4096] = {};
};

TEST_F(DimmerTools, BusprobeSendsTheShortFrameModulo256) {
  place("chip dualrgb bus=0\n");
  sim::install_board(nullptr);  // the tool drives the board, not this process
  const auto r = tool({"busprobe", "300", "1", "2", "3", "4", "5", "256", "-1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "qm_i2c_chip_dualrgb_write(0,3,44,1,2,3,4,5,0,255\n");
  const std::string state = korvex::test::slurp(board_path() + ".state");
  auto value = [&](const std::string& name) {
    const std::string key = std::string("chip ") + kController + " " + name + " ";
    const auto at = state.find(key);
    return at == std::string::npos ? "" : state.substr(at + key.size(), state.find('\n', at) - at - key.size());
  };
  EXPECT_EQ(value("r0"), "44");
  EXPECT_EQ(value("g0"), "1");
  EXPECT_EQ(value("b1"), "5");
  EXPECT_EQ(value("dim0"), "0");
  EXPECT_EQ(value("dim1"), "255");
  EXPECT_EQ(value("frame"), "earlier");
  EXPECT_EQ(value("rejected"), "0");
  // The enable line went high for the transfer and is low again.
  EXPECT_NE(state.find("pin PE15 0\n"), std::string::npos) << state;
}

TEST_F(DimmerTools, UsageAndSilentControllerExitZero) {
  place("");
  sim::install_board(nullptr);
  auto r = tool({"busprobe", "1", "2", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "USAGE: busprobe r0 g0 b0 r1 g1 b1 dim0 dim1 \n");
  r = tool({"colpeek"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "USAGE: colpeek xmlfilename\n");

  r = tool({"busprobe", "1", "2", "3", "4", "5", "6", "7", "8"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "qm_i2c_chip_dualrgb_write(0,3,1,2,3,4,5,6,7,8\n");
  r = tool({"colpeek", root_.path("/tmp/rgb.xml")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const std::string text = korvex::test::slurp(root_.dir() + "/qm_i2c.log");
  EXPECT_NE(text.find("[3]dualrgb_write ERROR:no ack1 from Atmel\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[3]dualrgb_read ERROR:no ack1 from Atmel\n"), std::string::npos) << text;
  EXPECT_FALSE(root_.exists("/tmp/rgb.xml"));
}
