// The UDP client side: packets, exchanges, the _udp configuration functions
// and plug commands, against a small service in the test or none at all.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/fd.h"
#include "common/udp.h"
#include "tests/lib/process.h"

using namespace korvex::udp;
using Clock = std::chrono::steady_clock;

namespace {

// A service on 127.0.0.1:port that records every request and answers with
// whatever the handler returns (nothing for std::nullopt).
class FakeService {
 public:
  using Handler = std::function<std::optional<std::string>(const std::string&)>;
  FakeService(std::uint16_t port, Handler handler) : handler_(std::move(handler)) {
    sock_.reset(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(sock_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) throw std::runtime_error("bind");
    thread_ = std::thread([this] { run(); });
  }
  ~FakeService() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd pfd{sock_.get(), POLLIN, 0};
      if (poll(&pfd, 1, 10) <= 0) continue;
      char buf[2048];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(sock_.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) continue;
      std::string req(buf, static_cast<std::size_t>(n));
      {
        std::lock_guard lock(mu_);
        requests_.push_back(req);
      }
      if (auto reply = handler_(req)) {
        sendto(sock_.get(), reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
  }

  Handler handler_;
  korvex::UniqueFd sock_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A configuration service that answers every request with `value` in the
// value field (exactly 128 bytes of it, no terminator needed).
FakeService::Handler answer_value(std::string value) {
  return [value](const std::string& req) -> std::optional<std::string> {
    std::string reply = req;
    reply.replace(83, 128, std::string(128, '\0'));
    reply.replace(83, value.size(), value);
    return reply;
  };
}

ConfigPacket as_config(const std::string& bytes) {
  ConfigPacket p;
  EXPECT_EQ(bytes.size(), sizeof p);
  std::memcpy(&p, bytes.data(), sizeof p);
  return p;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

TEST(UdpPackets, FreshPacketsAndLittleEndianFields) {
  ConfigPacket c = fresh_config_packet();
  const auto* cb = reinterpret_cast<const unsigned char*>(&c);
  EXPECT_EQ(cb[0], 0x20);
  EXPECT_EQ(cb[1], 0x20);
  for (std::size_t i = 2; i < sizeof c; ++i) ASSERT_EQ(cb[i], 0) << i;

  PlugCommandPacket p = fresh_plug_packet();
  p.p1.set(0x01020304);
  p.rw.set(-43);
  const auto* pb = reinterpret_cast<const unsigned char*>(&p);
  const unsigned char expected[20] = {0x20, 0x20, 0xFF, 0xFF, 0xD5, 0xFF, 0xFF, 0xFF, 0, 0,
                                      0,    0,    0x04, 0x03, 0x02, 0x01, 0,    0,    0, 0};
  EXPECT_EQ(std::memcmp(pb, expected, 20), 0);
  EXPECT_EQ(p.device.get(), -1);
  EXPECT_EQ(p.rw.get(), -43);
}

TEST(UdpConfig, ReadsAndWritesThroughTheService) {
  std::string value = "21.50";
  FakeService service(kConfigPort, [&](const std::string& req) { return answer_value(value)(req); });

  char out[kValueBuffer];
  lese_config_string_udp("/control/lumad/name", out);
  EXPECT_STREQ(out, "21.50");
  EXPECT_EQ(lese_config_int_udp("/control/lumad/x"), 21);
  EXPECT_DOUBLE_EQ(lese_config_float_udp("/control/lumad/x"), 21.5);

  ConfigPacket req = as_config(service.requests().at(0));
  ConfigPacket expected;
  ASSERT_TRUE(make_config_request(expected, 'R', "/control/lumad/name", ""));
  EXPECT_EQ(std::memcmp(&req, &expected, sizeof req), 0);
  EXPECT_EQ(req.role, 'C');
  EXPECT_EQ(req.command, 'R');
  EXPECT_STREQ(req.tag, "/control/lumad/name");

  EXPECT_EQ(schreibe_config_float_udp("/control/a", 1.005), 232);
  EXPECT_EQ(schreibe_config_int_udp("/control/b", -7), 232);
  EXPECT_EQ(schreibe_config_string_udp("/control/c", "it's \"quoted\""), 232);
  auto reqs = service.requests();
  ASSERT_EQ(reqs.size(), 6u);
  char f[16];
  std::snprintf(f, sizeof f, "%4.2f", 1.005);
  EXPECT_EQ(as_config(reqs[3]).command, 'W');
  EXPECT_STREQ(as_config(reqs[3]).value, f);
  EXPECT_STREQ(as_config(reqs[4]).value, "-7");
  EXPECT_STREQ(as_config(reqs[5]).value, "it's \"quoted\"");

  // A value filling all 128 bytes comes back whole and terminated.
  value = std::string(128, 'x');
  std::memset(out, '?', sizeof out);
  lese_config_string_udp("/control/long", out);
  EXPECT_EQ(std::string(out), std::string(128, 'x'));
}

TEST(UdpConfig, RefusesWhatDoesNotFitWithoutSending) {
  FakeService service(kConfigPort, answer_value("ok"));
  const std::string tag79 = std::string("/").append(78, 't');
  const std::string tag80 = std::string("/").append(79, 't');
  const std::string value127(127, 'v');
  const std::string value128(128, 'v');

  auto start = Clock::now();
  EXPECT_EQ(schreibe_config_string_udp(tag80.c_str(), "1"), 0);
  EXPECT_EQ(schreibe_config_string_udp("/control/a", value128.c_str()), 0);
  char out[kValueBuffer];
  lese_config_string_udp(tag80.c_str(), out);
  EXPECT_STREQ(out, "");
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_TRUE(service.requests().empty());

  // An empty tag fits the packet; the service answers it with its refusal.
  EXPECT_EQ(schreibe_config_string_udp("", "1"), 232);
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(as_config(service.requests()[0]).tag[0], '\0');
  EXPECT_STREQ(as_config(service.requests()[0]).value, "1");

  EXPECT_EQ(schreibe_config_string_udp(tag79.c_str(), value127.c_str()), 232);
  ASSERT_EQ(service.requests().size(), 2u);
  EXPECT_EQ(as_config(service.requests()[1]).tag_end, 0);
}

TEST(UdpExchange, WrongReplyLengthGivesZero) {
  std::size_t reply_length = 0;
  FakeService service(54300, [&](const std::string&) { return std::string(reply_length, 'r'); });
  // A datagram longer than 1024 bytes is cut to them.
  const std::pair<std::size_t, int> cases[] = {{0, 0}, {100, 100}, {231, 231}, {233, 233}, {2000, 1024}};
  for (const auto& [length, received] : cases) {
    reply_length = length;
    ConfigPacket req = fresh_config_packet();
    char reply[sizeof req + 1];
    testing::internal::CaptureStdout();
    int got = udp_exchange("127.0.0.1", 54300, &req, sizeof req, reply, sizeof reply, kWaitSeconds);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, 0) << length;
    EXPECT_EQ(out, "Mismatch in number of received bytes (send:232, received:" + std::to_string(received) + "\n");
  }
  reply_length = 232;
  ConfigPacket req = fresh_config_packet();
  char reply[sizeof req + 1];
  EXPECT_EQ(udp_exchange("127.0.0.1", 54300, &req, sizeof req, reply, sizeof reply, kWaitSeconds), 232);
  EXPECT_EQ(reply[232], '\0');
  // A reply buffer without room for the terminator is refused up front.
  EXPECT_EQ(udp_exchange("127.0.0.1", 54300, &req, sizeof req, reply, sizeof req, kWaitSeconds), 0);
}

TEST(UdpExchange, NoServiceTimesOutAfterFiveToSixSeconds) {
  char out[kValueBuffer];
  std::memset(out, '?', sizeof out);
  testing::internal::CaptureStdout();
  auto start = Clock::now();
  lese_config_string_udp("/control/horad/alarm", out);
  double waited = seconds_since(start);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_GE(waited, 5.0);
  EXPECT_LT(waited, 6.2);
  EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '\0'));
  // Role, command and tag run together: no NUL separates them.
  EXPECT_EQ(printed, "Timeout (cmd=\"CR/control/horad/alarm\")\n");
}

TEST(PlugCommand, ServedReplyGivesItsResult) {
  FakeService server(54400, [](const std::string& req) -> std::optional<std::string> {
    PlugCommandPacket p;
    std::memcpy(&p, req.data(), sizeof p);
    p.role = 'S';
    p.rw.set(p.device.get() * 1000 + p.p1.get());
    return std::string(reinterpret_cast<const char*>(&p), sizeof p);
  });
  EXPECT_EQ(plug_command(7, 3, 54400), 7003);
  std::string req = server.requests().at(0);
  ASSERT_EQ(req.size(), 20u);
  EXPECT_EQ(req.substr(0, 4), std::string("CS\x07\x00", 4));
  EXPECT_EQ(req.substr(12, 4), std::string("\x03\x00\x00\x00", 4));
}

TEST(PlugCommand, NoServerGivesMinus43) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(plug_command(1, 0, 54400), -43);
  // The device's low byte ends the request as a string.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timeout (cmd=\"CS\x01\")\n");
}

TEST(UdpSend, OneDatagramNothingAwaited) {
  FakeService sink(54500, [](const std::string&) { return std::nullopt; });
  auto start = Clock::now();
  udp_send("127.0.0.1", 54500, "hello", 5);
  EXPECT_LT(seconds_since(start), 0.5);
  EXPECT_TRUE(korvex::test::eventually([&] { return sink.requests().size() == 1; }));
  EXPECT_EQ(sink.requests()[0], "hello");
}

// Without a free descriptor no socket can be created: both forms say so on
// standard error at once, instead of timing out or sending nothing silently.
TEST(UdpSocket, OneThatCannotBeCreatedIsReported) {
  FakeService service(54600, [](const std::string& req) { return req; });
  ConfigPacket req = fresh_config_packet();
  char reply[sizeof req + 1];
  struct Case {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"exchange",
       [&] { EXPECT_EQ(udp_exchange("127.0.0.1", 54600, &req, sizeof req, reply, sizeof reply, kWaitSeconds), 0); }},
      {"send", [] { udp_send("127.0.0.1", 54600, "hello", 5); }},
  };
  for (const auto& c : cases) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    auto start = Clock::now();
    c.call();
    double took = seconds_since(start);
    setrlimit(RLIMIT_NOFILE, &old);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    EXPECT_EQ(err.rfind("UDP socket cannot be created: ", 0), 0u) << c.name << ": " << err;
    EXPECT_LT(took, 1.0) << c.name;
  }
  EXPECT_TRUE(service.requests().empty());
}
