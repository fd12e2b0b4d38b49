// The dual-RGB controller drivers against the simulated controller, and the
// two bench tools through their binaries.
#include <unistd.h>

#include <string>

#include "hw/dualrgb.h"
#include "tests/modules/sim_fixture.h"
#include "tests/support/process.h"

using korvex::test::SimBoard;

namespace {
constexpr const char* kController = "dualrgb bus=0 group=0 port=0 addr=0";
}

class DualRgb : public SimBoard {};

TEST_F(DualRgb, WriteSendsWireOrderWithChecksum) {
  place("chip dualrgb bus=0\n");
  // All zero: checksum 253, which the controller checks on its own.
  ASSERT_EQ(hw::dualrgb_write(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(output(kController, "frame"), "checksum");
  EXPECT_EQ(output(kController, "rejected"), "0");
  ASSERT_EQ(hw::dualrgb_write(0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 0);
  const char* names[] = {"r0", "g0", "b0", "w0", "r1", "g1", "b1", "w1", "dim0", "dim1"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(output(kController, names[i]), std::to_string(i + 1)) << names[i];
  EXPECT_EQ(output(kController, "frames"), "2");
}

TEST_F(DualRgb, ControllerDropsAFrameWithAWrongChecksum) {
  place("chip dualrgb bus=0\n");
  ASSERT_EQ(hw::dualrgb_write(0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5), 0);
  // The all-zero frame with 252 instead of 253, sent by hand.
  hw::bus_speed = 0;
  hw::i2c_start(0);
  ASSERT_EQ(hw::i2c_send(0, hw::DUALRGB_WRITE_BYTE, hw::SEND_CHECK), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(hw::i2c_send(0, 0, hw::SEND_CHECK), 0);
  ASSERT_EQ(hw::i2c_send(0, 252, hw::SEND_CHECK), 0);
  hw::i2c_stop(0);
  EXPECT_EQ(output(kController, "rejected"), "1");
  EXPECT_EQ(output(kController, "r0"), "5");
}

TEST_F(DualRgb, ReadClampsPotentiometersButChecksTheBytesAsReceived) {
  place("chip dualrgb bus=0 pot0=1 pot1=251 pot2=2 pot3=250 pot4=0 pot5=255 ir=A fw_major=3 fw_minor=7\n");
  ASSERT_EQ(hw::dualrgb_write(0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100), 0);
  hw::DualRgbData data{};
  ASSERT_EQ(hw::dualrgb_read(0, 0, data), 0);
  const hw::DualRgbData expected{0, 255, 2, 250, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 'A', 1, 3, 7};
  EXPECT_EQ(data, expected);
}

TEST_F(DualRgb, ChecksumMismatchStillStoresTheBytes) {
  place("chip dualrgb bus=0 pot0=77 bad_checksum=1\n");
  hw::DualRgbData data;
  data.fill(9);
  EXPECT_EQ(hw::dualrgb_read(0, 0, data), 1);
  EXPECT_EQ(data[0], 77);
  EXPECT_EQ(data[16], 1);  // firmware major, default 1
}

TEST_F(DualRgb, SilentControllerFailsAtTheFirstMissingAcknowledge) {
  struct Case {
    const char* board;
    const char* write_text;
  };
  for (const Case& c : {Case{"", "[4]dualrgb_write ERROR:no ack1 from Atmel\n"},
                        Case{"chip dualrgb bus=0 nack_data=1", "[4]dualrgb_write ERROR:no ack_r0 from Atmel\n"}}) {
    SCOPED_TRACE(c.board);
    root_.write(kLog, "");
    place(std::string(c.board) + "\n");
    EXPECT_EQ(hw::dualrgb_write(0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), 1);
    const std::string text = log();
    EXPECT_EQ(count(text, "dualrgb_write ERROR"), 1);
    EXPECT_NE(text.find(c.write_text), std::string::npos) << text;
  }
  place("");
  hw::DualRgbData data{};
  EXPECT_EQ(hw::dualrgb_read(0, 0, data), 1);
  EXPECT_NE(log().find("[3]dualrgb_read ERROR:no ack1 from Atmel\n"), std::string::npos);
}

TEST_F(DualRgb, IrqLineRaisedByTheBoardFileAndByNews) {
  place("chip dualrgb bus=0\n");
  hw::gpio_make_input(hw::PIO_B, 20);
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 0);
  // An IR key is news until the controller has been read.
  change("chip dualrgb bus=0 ir=B\n");
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 1);
  hw::DualRgbData data{};
  ASSERT_EQ(hw::dualrgb_read(0, 0, data), 0);
  EXPECT_EQ(data[14], 'B');
  EXPECT_EQ(data[15], 1);
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 0);
  change("chip dualrgb bus=0 ir=B pot3=40\n");
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 1);
  ASSERT_EQ(hw::dualrgb_read(0, 0, data), 0);
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 0);
  // irq=1 holds the line for as long as the file says so.
  change("chip dualrgb bus=0 ir=B pot3=40 irq=1\n");
  ASSERT_EQ(hw::dualrgb_read(0, 0, data), 0);
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 1);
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
