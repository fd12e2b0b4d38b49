// panlink between its named pipes and the emulated LCD module.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "common/fd.h"
#include "tests/lcd/lcd_harness.h"
#include "tests/lib/process.h"
#include "tests/lib/root.h"

using namespace korvex::test;

namespace {

// Each character reaches the module as a pair, the 0x12 write prefix and then the character; for
// example, "Hi" becomes 0x12 'H' 0x12 'i'.
std::string pairs(const std::string& text) {
  std::string out;
  for (char c : text) out += std::string("\x12") + c;
  return out;
}

// Each case gets its own temporary root, an emulated module linked in as /dev/ttyS2, and helpers
// that write to panlink's command pipe and collect the bytes that reached the wire.
class Panlink : public ::testing::Test {
 protected:
  // The link has to exist before panlink starts, because it opens the device at start;
  // StartFailures shows that a missing device ends it with status 255.
  void SetUp() override { module.link_as(root.path("/dev/ttyS2")); }

  void start() {
    // The expected start is backlight on (0x39), clear (0x01), home (0x02) and display without
    // cursor (0x0C), each after 0x10, then the title written pair by pair from wire position 0.
    driver = std::make_unique<Process>(std::vector<std::string>{bin("panlink"), "/dev/ttyS2", "Wetterstation Nord"},
                                       root.dir());
    // The title is cut to the 16 characters of a line.
    ASSERT_TRUE(module.wait_wire(0, std::string("\x10\x39\x10\x01\x10\x02\x10\x0C", 8) + pairs("Wetterstation No")))
        << module.wire();
    // The wait lets panlink finish with the module's answers to the start, so they do not mix into
    // the first command's bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its last read of the start
  }

  void command(const std::string& text) {
    // With O_NONBLOCK, opening a FIFO for writing fails at once instead of blocking when no reader
    // has it open, and the validity check then fails the case.
    korvex::UniqueFd fd(::open(root.path("/var/run/lcm_cmd").c_str(), O_WRONLY | O_NONBLOCK));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(::write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The bytes a command caused, once its acknowledge check is over.
  std::string after(const std::string& text, const std::string& expected) {
    // The mark is taken before the command is sent, so only bytes this command caused are
    // returned.
    std::size_t mark = module.wire_size();
    command(text);
    // The result of wait_wire is ignored; the extra 300 ms lets any further bytes arrive, such as
    // a resynchronisation, so the caller's comparison sees them.
    module.wait_wire(mark, expected, std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return module.wire_from(mark);
  }

  TempRoot root;
  LcdHarness module;
  std::unique_ptr<Process> driver;
};

}  // namespace

TEST_F(Panlink, CommandsReachTheModuleAndAreTraced) {
  start();
  EXPECT_EQ(after("Setpos 1 5\n", "\x10\xC5"), "\x10\xC5");
  EXPECT_EQ(after("Write Hallo\n", pairs("Hallo")), pairs("Hallo"));
  EXPECT_EQ(after("Display onx\n", "\x10\x0E"), "\x10\x0E");
  std::string out = driver->out();
  // The trace gives the byte count and then each byte in hex; "Write Hallo" makes five pairs, so
  // Buf[10].
  EXPECT_NE(out.find("Buf[2]=0x10,0xC5,\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Buf[10]=0x12,0x48,0x12,0x61,0x12,0x6C,0x12,0x6C,0x12,0x6F,\n"), std::string::npos) << out;
}

TEST_F(Panlink, MissingParameterSendsNothing) {
  start();
  // A command name without its parameter sends nothing, and panlink reports it.
  EXPECT_EQ(after("Display\n", ""), "");
  EXPECT_TRUE(eventually([&] { return driver->out().find("Command no parameter\n") != std::string::npos; }))
      << driver->out();
  // Neither does a parameter that matches nothing; and no handshake follows.
  EXPECT_EQ(after("BKLight dim\n", ""), "");
}

TEST_F(Panlink, ModuleOutOfStepGetsTheHandshake) {
  start();
  module.lose_step();
  // Out of step, the module answers the Clear bytes with 0x14, so panlink is expected to follow
  // with 0x10 0x39 and the resynchronisation 0x10 0x00 0x39 the module waits for.
  std::string expected("\x10\x01\x10\x39\x10\x00\x39", 7);
  EXPECT_EQ(after("Clear\n", expected), expected);
  // In step again: the next command is acknowledged plainly.
  EXPECT_EQ(after("Home\n", "\x10\x02"), "\x10\x02");
}

TEST_F(Panlink, KeysGoIntoTheKeyPipe) {
  start();
  // Read-only and non-blocking, so each read returns at once when no key is waiting; the open
  // succeeds only if panlink created the pipe at start.
  korvex::UniqueFd keys(::open(root.path("/var/run/lcm_key").c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(keys.valid());
  std::string got;
  auto read_keys = [&] {
    char buf[64];
    ssize_t n = ::read(keys.get(), buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  };
  module.press(23);
  EXPECT_TRUE(eventually([&] {
    read_keys();
    return got == "RET\n";
  })) << got;
  // Five presses add only three lines, so some of these codes write nothing to the key pipe.
  for (std::uint8_t k : {99, 21, 0x11, 24, 22}) module.press(k);
  EXPECT_TRUE(eventually([&] {
    read_keys();
    return got == "RET\nUP\nESC\nDOWN\n";
  })) << got;
}

TEST_F(Panlink, ReusesExistingPipes) {
  // FIFOs made beforehand must be taken as they are, unlike the plain file in StartFailures.
  ASSERT_EQ(mkfifo(root.path("/var/run/lcm_cmd").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(root.path("/var/run/lcm_key").c_str(), 0700), 0);
  start();
  EXPECT_EQ(after("Setpos 0 0\n", "\x10\x80"), "\x10\x80");
}

TEST_F(Panlink, StartFailures) {
  // A single argument gets the usage line and status 255.
  RunResult usage = run({bin("panlink"), "/dev/ttyS2"});
  EXPECT_EQ(usage.status, 255);
  EXPECT_EQ(usage.out, "Usage: " + bin("panlink") + " [/dev/ttySx] \"Title\"\n");

  RunResult no_device = run({bin("panlink"), "/dev/ttyS9", "T"});
  EXPECT_EQ(no_device.status, 255);
  EXPECT_EQ(no_device.out, "Error opening device /dev/ttyS9, exiting\n");

  // A plain file where the command pipe belongs is not taken for one.
  root.write("/var/run/lcm_cmd", "");
  // A plain file already at the command pipe's path makes pipe creation fail with EEXIST, and
  // panlink ends with 255.
  RunResult not_fifo = run({bin("panlink"), "/dev/ttyS2", "T"});
  EXPECT_EQ(not_fifo.status, 255);
  EXPECT_NE(not_fifo.out.find("Cannot create command pipe: File exists\n"), std::string::npos) << not_fifo.out;
}
