// panpost -> panad -> the emulated LCD module on the far side of a pty.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <string>

#include "common/fd.h"
#include "common/udp.h"
#include "lcd/lcd_packet.h"
#include "tests/lcd/lcd_harness.h"
#include "tests/lib/config.h"
#include "tests/lib/process.h"
#include "tests/lib/root.h"

using namespace korvex::test;
using namespace korvex::lcd;

namespace {

constexpr std::uint16_t kPort = 54210;

std::string pairs(const std::string& text) {
  std::string out;
  for (char c : text) out += std::string("\x12") + c;
  return out;
}

const std::string kStart = std::string("\x10\x39\x10\x01\x10\x02\x10\x0C", 8) + pairs("** QM229 **");

class Panad : public ::testing::Test {
 protected:
  void SetUp() override {
    make_config({{kModelTag, "229"},
                 {kPortTag, std::to_string(kPort)},
                 {kRxUserTag, "admin"},
                 {kRxPasswordTag, "geheim"},
                 {kUserTag, "admin"},
                 {kPasswordTag, "geheim"}});
    module.link_as(root.path("/dev/ttyS2"));
  }

  void start() {
    daemon = std::make_unique<Process>(std::vector<std::string>{bin("panad")}, root.dir());
    ASSERT_TRUE(eventually([&] { return daemon->out().find("panad started.") != std::string::npos; }))
        << daemon->out();
  }

  RunResult panpost(const std::string& line, const std::string& text) {
    return run({bin("panpost"), line, text});
  }

  // panad empties its socket every pass; wait for its message.
  bool said(const std::string& text) {
    return eventually([&] { return daemon->out().find(text) != std::string::npos; });
  }

  TempRoot root;
  LcdHarness module;
  std::unique_ptr<Process> daemon;
};

}  // namespace

TEST_F(Panad, StartsWithBannerAndWritesPaddedLines) {
  start();
  EXPECT_EQ(module.wire(), kStart);
  EXPECT_NE(daemon->out().find("panad started. Listening to UDP port 54210, Username:\"admin\", Password:\"geheim\"\n"),
            std::string::npos);

  // A short text overwrites the whole line; a long one is cut to 16. Packets
  // sent back to back wait in the socket's queue and are shown in turn.
  std::size_t mark = module.wire_size();
  EXPECT_EQ(panpost("1", "Hi").status, 0);
  EXPECT_EQ(panpost("0", "Temperatur 21.5 C").status, 0);
  EXPECT_TRUE(module.wait_wire(mark, std::string("\x10\xC0") + pairs("Hi              ") + std::string("\x10\x80") +
                                         pairs("Temperatur 21.5 ")))
      << module.wire_from(mark);
}

TEST_F(Panad, AFloodDelaysARealLineByOnePassAtMost) {
  start();
  // A burst that fills the socket's queue many times over: valid packets,
  // wrong ones and short ones, as fast as the loopback takes them.
  korvex::UniqueFd sock(socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  LcdPacket flood = build_lcd_packet("admin", "geheim", 0, "flood");
  LcdPacket wrong = build_lcd_packet("admin", "nope", 1, "wrong");
  for (int i = 0; i < 20000; ++i) {
    const void* data = i % 3 == 0 ? static_cast<const void*>(&wrong) : static_cast<const void*>(&flood);
    std::size_t size = i % 7 == 0 ? 10 : sizeof flood;
    sendto(sock.get(), data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // A datagram that meets a full queue is dropped by the kernel, so the real
  // line comes a pass after the burst: by then the queue must be empty again
  // (taking one datagram per pass, it stays full for half a minute).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::size_t mark = module.wire_size();
  EXPECT_EQ(panpost("0", "real").status, 0);
  // panpost has sent its packet when it ends.
  auto sent = std::chrono::steady_clock::now();
  const std::string real = std::string("\x10\x80") + pairs("real            ");
  ASSERT_TRUE(eventually([&] { return module.wire_from(mark).find(real) != std::string::npos; },
                         std::chrono::milliseconds(1000)))
      << module.wire_from(mark);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1000));
  // The newest line wins: nothing of the burst follows the real text.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string after = module.wire_from(mark);
  EXPECT_EQ(after.substr(after.rfind(real)), real);
}

TEST_F(Panad, ResynchronisesAModuleOutOfStep) {
  module.lose_step();
  start();
  EXPECT_EQ(module.wire(), std::string("\x10\x39\x10\x00\x39", 5) + kStart.substr(2));
}

TEST_F(Panad, RejectsWrongCredentialsAndLines) {
  start();
  std::size_t mark = module.wire_size();

  // panpost sends the client's username, which must match the daemon's.
  set_config(kUserTag, "intruder");
  EXPECT_EQ(panpost("0", "x").status, 0);
  EXPECT_TRUE(said("panad: Username falsch.\n")) << daemon->out();

  LcdPacket bad_password = build_lcd_packet("admin", "geheim2", 0, "x");
  udp_send("127.0.0.1", kPort, &bad_password, sizeof bad_password);
  EXPECT_TRUE(said("panad: Passwort falsch.\n")) << daemon->out();

  LcdPacket bad_line = build_lcd_packet("admin", "geheim", 2, "x");
  udp_send("127.0.0.1", kPort, &bad_line, sizeof bad_line);
  EXPECT_TRUE(said("ERROR: falsche Zeilennummer\n")) << daemon->out();

  EXPECT_EQ(module.wire_from(mark), "");
}

TEST_F(Panad, ReportsDatagramsOfOtherLengths) {
  start();
  std::size_t mark = module.wire_size();
  // Longer datagrams are cut to the 64-byte buffer.
  const std::pair<std::size_t, int> cases[] = {{57, 57}, {59, 59}, {64, 64}, {300, 64}, {0, 0}};
  for (const auto& [length, reported] : cases) {
    std::string data(length, 'a');
    udp_send("127.0.0.1", kPort, data.data(), data.size());
    EXPECT_TRUE(said("panad: Falsche Daten von 127.0.0.1: L\xE4nge nicht 58 Bytes sondern " + std::to_string(reported) +
                     " Bytes, Paket wird verworfen.\n"))
        << length << "\n"
        << daemon->out();
  }
  EXPECT_EQ(module.wire_from(mark), "");
}

TEST_F(Panad, BothProgramsEndSilentlyUnlessTheUnitIsAQm229) {
  korvex::UniqueFd listener(socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kPort);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);

  for (const char* model : {"226", "0", ""}) {
    set_config(kModelTag, model);
    RunResult d = run({bin("panad")}, "", {}, std::chrono::seconds(10));
    EXPECT_EQ(d.status, 0) << model;
    EXPECT_EQ(d.out, "") << model;
    RunResult p = panpost("0", "hello");
    EXPECT_EQ(p.status, 0) << model;
    EXPECT_EQ(p.out, "") << model;
  }
  pollfd pfd{listener.get(), POLLIN, 0};
  EXPECT_EQ(poll(&pfd, 1, 300), 0) << "panpost sent a packet";
  EXPECT_EQ(module.wire(), "");
}

TEST_F(Panad, UsageAndMissingPort) {
  for (const auto& args : {std::vector<std::string>{bin("panpost")}, std::vector<std::string>{bin("panpost"), "1"},
                           std::vector<std::string>{bin("panpost"), "1", "a", "b"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "USAGE: panpost line_number \"text\"\n");
  }
  std::filesystem::remove(root.path("/dev/ttyS2"));
  RunResult d = run({bin("panad")});
  EXPECT_EQ(d.status, 255);
  EXPECT_EQ(d.out, "Error opening device /dev/ttyS2, exiting\n");
}
