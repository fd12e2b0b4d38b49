// The board file: re-read when it changes (chips that stay keep their
// registers), bad lines named and skipped; the peer lines (serial and http):
// what the parser keeps, what it refuses and with which words, and that the
// GPIO-level board leaves them alone.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "sim/board.h"
#include "sim/board_file.h"
#include "tests/lib/echo_chips.h"
#include "tests/lib/root.h"

namespace {

sim::BoardText parse(const std::string& text) {
  std::istringstream in(text);
  return sim::parse_board_text(in);
}

std::string keys(const sim::BoardText& t) {
  std::string out;
  for (const sim::PeerEntry& s : t.peers) {
    out += s.peer.key();
    for (const auto& [k, v] : s.peer.params.all()) out += " " + k + "=" + v;
    for (const sim::PeerLine& u : s.units) out += " [" + u.unit + "]";
    out += ";";
  }
  return out;
}

TEST(BoardFilePeers, GoodLinesAreKeptWithTheirPlaceAndKeys) {
  sim::BoardText t = parse(
      "serial lcd dev=/dev/ttyS2 out_of_step=1 key=ret  # the display\n"
      "chip lm75 bus=0 addr=1\n"
      "serial plugwise dev=/dev/ttyUSB0\n"
      "serial plugwise dev=/dev/ttyUSB0 unit=000D6F0000A1B2C3 watts=60\n"
      "serial plugwise dev=/dev/ttyUSB0 unit=000D6F0000A1B2C4\n"
      "http qm215 addr=127.0.0.5\n"
      "http qm215 addr=127.0.0.6 port=8080 relay=1\n"
      "serial modem dev=/dev/ttyUSB1\n");
  EXPECT_TRUE(t.problems.empty()) << t.problems[0].what;
  EXPECT_EQ(keys(t),
            "serial lcd dev=/dev/ttyS2 key=ret out_of_step=1;"
            "serial plugwise dev=/dev/ttyUSB0 [000D6F0000A1B2C3] [000D6F0000A1B2C4];"
            "http qm215 addr=127.0.0.5 port=80;"
            "http qm215 addr=127.0.0.6 port=8080 relay=1;"
            "serial modem dev=/dev/ttyUSB1;");
  ASSERT_EQ(t.peers.size(), 5u);
  EXPECT_EQ(t.peers[0].peer.line, 1);
  EXPECT_EQ(t.peers[1].units[0].params.integer("watts"), 60);
  EXPECT_EQ(t.chips.size(), 1u);
}

TEST(BoardFilePeers, BadLinesAreNamedAndTheRestStillCounts) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"serial", "serial line without a peer type"},
      {"serial dev=/dev/ttyS1", "serial line without a peer type"},
      {"serial modem", "serial modem without dev="},
      {"serial modem dev=ttyS1", "dev=ttyS1 is not a device path such as /dev/ttyS2"},
      {"serial modem dev=/dev/../etc/passwd", "dev=/dev/../etc/passwd is not a device path such as /dev/ttyS2"},
      {"serial modem dev=/dev/", "dev=/dev/ is not a device path such as /dev/ttyS2"},
      {"serial modem dev=/dev/ttyS1 fast", "expected key=value, found \"fast\""},
      {"serial modem dev=/dev/ttyS1 unit=", "unit= without a name"},
      {"serial modem dev=/dev/ttyS2", "line 2 already places a peer there (serial lcd dev=/dev/ttyS2)"},
      {"serial lcd dev=/dev/ttyS2", "line 2 already places a peer there (serial lcd dev=/dev/ttyS2)"},
      {"serial plugwise dev=/dev/ttyUSB0 unit=A1", "unit A1 before its peer's line (serial plugwise dev=/dev/ttyUSB0)"},
      {"http", "http line without a peer type"},
      {"http qm215", "http qm215 without addr="},
      {"http qm215 addr=10.0.0.5", "addr=10.0.0.5 is not a loopback address (127.x.y.z)"},
      {"http qm215 addr=127.0.0.256", "addr=127.0.0.256 is not a loopback address (127.x.y.z)"},
      {"http qm215 addr=127.0.0", "addr=127.0.0 is not a loopback address (127.x.y.z)"},
      {"http qm215 addr=127.0.0.5 port=0", "port=0 is not 1..65535"},
      {"http qm215 addr=127.0.0.5 port=65536", "port=65536 is not 1..65535"},
      {"http qm215 addr=127.0.0.9 port=81", "line 3 already places a peer there (http qm215 addr=127.0.0.9 port=81)"},
  };
  for (const Case& c : cases) {
    sim::BoardText t = parse(std::string("# header\nserial lcd dev=/dev/ttyS2\nhttp qm215 addr=127.0.0.9 port=81\n") +
                             c.line + "\nchip lm75 bus=0\n");
    ASSERT_EQ(t.problems.size(), 1u) << c.line;
    EXPECT_EQ(t.problems[0].line, 4) << c.line;
    EXPECT_EQ(t.problems[0].what, c.says) << c.line;
    EXPECT_TRUE(t.problems[0].peer) << c.line;
    EXPECT_EQ(keys(t), "serial lcd dev=/dev/ttyS2;http qm215 addr=127.0.0.9 port=81;") << c.line;
    EXPECT_EQ(t.chips.size(), 1u) << c.line;
  }
  // A unit given twice: the second line is refused.
  sim::BoardText twice = parse(
      "serial plugwise dev=/dev/ttyUSB0\n"
      "serial plugwise dev=/dev/ttyUSB0 unit=A1\n"
      "serial plugwise dev=/dev/ttyUSB0 unit=A1 watts=5\n");
  ASSERT_EQ(twice.problems.size(), 1u);
  EXPECT_EQ(twice.problems[0].what, "unit A1 of serial plugwise dev=/dev/ttyUSB0 is already on line 2");
  // Lines of other items are not the peers' reader's to report.
  sim::BoardText other = parse("led PA3 1\nchip lm75\n");
  ASSERT_EQ(other.problems.size(), 2u);
  EXPECT_EQ(other.problems[0].what, "unknown item \"led\" (pin, chip, serial or http)");
  EXPECT_FALSE(other.problems[0].peer);
  EXPECT_FALSE(other.problems[1].peer);
}

TEST(BoardFilePeers, TheGpioBoardPassesPeerLinesOverInSilence) {
  korvex::test::TempRoot root;
  std::string path = root.path("/etc/test.board");
  root.write("/etc/test.board",
             "serial lcd dev=/dev/ttyS2 silent=1\n"
             "serial\n"
             "http qm215 addr=8.8.8.8\n"
             "chip lm75 bus=0 addr=1\n"
             "chip lm75 bus=9\n");
  testing::internal::CaptureStderr();
  sim::Board board(path);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(board.ok());
  EXPECT_EQ(board.chips().size(), 1u);
  EXPECT_EQ(err, path + ":5: no bus 9 (buses are 0, 1, 2, 16, 17, 18); line ignored\n");
}

}  // namespace

namespace korvex::test {
namespace {

class Gpio : public BoardTest {};

TEST_F(Gpio, ChangedBoardFileIsSeenByTheNextRead) {
  use_board("pin PB27 0\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 0);
  write_board("pin PB27 1\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 1);
  // Rewritten in place with the same size: the modification time tells.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    std::ofstream(path_) << "pin PB27 0\n";
  }
  EXPECT_EQ(hw::gpio_read(1, 27), 0);
  // A chip that stays keeps its registers and takes its new settings.
  write_board("chip echo bus=0 r1=7\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 0);
  ASSERT_EQ(sim::installed_board()->chips().size(), 1u);
  auto* first = &chip<EchoChip>(0);
  first->regs[2] = 9;
  write_board("chip echo bus=0 r1=8 absent=1\n");
  hw::gpio_read(1, 27);
  ASSERT_EQ(&chip<EchoChip>(0), first);
  EXPECT_EQ(first->regs[1], 8);
  EXPECT_EQ(first->regs[2], 9);
  EXPECT_TRUE(first->faults().absent);
  // A chip taken out of the file in the middle of its transfer: the transfer
  // is dropped, nothing talks to the removed chip.
  write_board("chip echo bus=0\n");
  hw::gpio_read(1, 27);
  hw::i2c_bus_init(0);
  hw::i2c_start(0);
  EXPECT_EQ(hw::i2c_send(0, 0xA0, hw::SEND_CHECK), 0);
  write_board("pin PB27 1\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 1);
  EXPECT_TRUE(sim::installed_board()->chips().empty());
  EXPECT_EQ(hw::i2c_send(0, 0x01, hw::SEND_CHECK), 1);
  hw::i2c_stop(0);
}

TEST_F(Gpio, BadLinesAreNamedAndSkipped) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"pin PF1 1", "is not a pin"},
      {"pin PA32 1", "is not a pin"},
      {"pin PA3 2", "wants the level 0 or 1"},
      {"pin PA3", "wants the level 0 or 1"},
      {"chip", "without a chip type"},
      {"chip echo", "without bus="},
      {"chip echo bus=3", "no bus 3"},
      {"chip echo bus=1 group=8", "group=8 is not 0..7"},
      {"chip echo bus=1 port=x", "port=x is not 0..7"},
      {"chip echo bus=0 junk", "expected key=value"},
      {"chip nosuchchip bus=0", "unknown chip type \"nosuchchip\""},
      {"led PA3 1", "unknown item \"led\""},
      // Chip settings: each has a range, and a value outside it (or one that
      // is no number) leaves the chip out instead of reaching its arithmetic.
      {"chip qm208 bus=0 high=2147483647", "high=2147483647: value out of range"},
      {"chip qm208 bus=0 low=-1e300", "low=-1e300: value out of range"},
      {"chip qm208 bus=0 ain2=99999999999999999999", "ain2=99999999999999999999: value out of range"},
      {"chip qm208 bus=0 high_raw=4096", "high_raw=4096: value out of range"},
      {"chip lm75 bus=0 temp=nan", "temp=nan: value out of range"},
      {"chip lm75 bus=0 temp=inf", "temp=inf: value out of range"},
      {"chip lm75 bus=0 msb=0x100", "msb=0x100: value out of range"},
      {"chip sht71 bus=0 hum=wet", "hum=wet: not a number"},
      {"chip pcf8574 bus=0 in=-1", "in=-1: value out of range"},
      {"chip ads1100 bus=0 absent=1x", "absent=1x: not a whole number"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    sim::Board& b = use_board(std::string("# header\npin PA1 1\n") + c.line + "\nchip echo bus=0\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path_ + ":3: "), std::string::npos) << c.line << " -> " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.line << " -> " << err;
    EXPECT_NE(err.find("line ignored"), std::string::npos) << err;
    // The good lines around it still count.
    EXPECT_TRUE(b.ok());
    EXPECT_EQ(b.pin_level(0, 1), 1) << c.line;
    EXPECT_EQ(b.chips().size(), 1u) << c.line;
  }
  EXPECT_FALSE(sim::Board(dir_ + "/missing").ok());
}

// Only a regular file of at most 1 MB is a board file: a device, a FIFO or a
// directory is refused at once, at start and on a reload alike.
TEST_F(Gpio, OnlyARegularFileOfBoundedSizeIsRead) {
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ + "/dir");
  std::ofstream(dir_ + "/big") << std::string(sim::kMaxBoardFileBytes, '#') << "\n";
  std::ofstream(dir_ + "/limit") << std::string(sim::kMaxBoardFileBytes - 12, '#') << "\npin PB27 1\n";
  for (const std::string& path : {std::string("/dev/zero"), dir_ + "/fifo", dir_ + "/dir", dir_ + "/big"}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sim::Board(path).ok()) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << path;
  }
  EXPECT_TRUE(sim::Board(dir_ + "/limit").ok());

  // A good board that is replaced by one of them keeps what it had; a chip
  // line that turns bad on a reload removes that chip.
  use_board("pin PB27 1\nchip qm208 bus=0 high=10\n");
  ASSERT_EQ(sim::installed_board()->chips().size(), 1u);
  for (const char* other : {"/fifo", "/dir"}) {
    std::filesystem::rename(dir_ + other, path_ + ".gone");
    std::filesystem::rename(path_, dir_ + "/keep");
    std::filesystem::rename(path_ + ".gone", path_);
    EXPECT_EQ(hw::gpio_read(1, 27), 1) << other;
    EXPECT_EQ(sim::installed_board()->chips().size(), 1u) << other;
    std::filesystem::remove(path_);
    std::filesystem::rename(dir_ + "/keep", path_);
  }
  testing::internal::CaptureStderr();
  write_board("pin PB27 0\nchip qm208 bus=0 high=2147483647\n");
  EXPECT_EQ(hw::gpio_read(1, 27), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(":2: high=2147483647: value out of range; line ignored"),
            std::string::npos);
  EXPECT_TRUE(sim::installed_board()->chips().empty());
}

}  // namespace
}  // namespace korvex::test
