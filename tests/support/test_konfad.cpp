// konfad, the configuration service, between the _udp functions and the
// configuration store of a test root.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "common/fd.h"
#include "common/udp.h"
#include "tests/lib/config.h"
#include "tests/lib/process.h"
#include "tests/lib/root.h"

using namespace korvex::test;
using namespace korvex::udp;

namespace {

// Writes the database with one tag before starting konfad in the root, then waits for its start
// line so that no exchange runs ahead of the service. Both outputs are shown on failure.
class Konfad : public ::testing::Test {
 protected:
  void SetUp() override {
    make_config({{"/control/lumad/name", "Wohnzimmer"}});
    service = std::make_unique<Process>(std::vector<std::string>{bin("konfad")}, root.dir());
    ASSERT_TRUE(eventually([&] { return service->out().find("konfad started.") != std::string::npos; }))
        << service->out() << service->err();
  }

  // One raw exchange; the reply, or an empty string when none came.
  std::string exchange(const ConfigPacket& req) {
    // One byte more than a packet, so an oversized reply shows up as a wrong length in reply_of.
    char reply[sizeof req + 1];
    int n = udp_exchange("127.0.0.1", kConfigPort, &req, sizeof req, reply, sizeof reply, kWaitSeconds);
    return std::string(reply, static_cast<std::size_t>(n));
  }

  std::string read_udp(const std::string& tag) {
    char out[kValueBuffer];
    lese_config_string_udp(tag.c_str(), out);
    return out;
  }

  TempRoot root;
  std::unique_ptr<Process> service;
};

// True when nothing waits in the receive queue of the UDP socket bound to
// the port (this network namespace's /proc/net/udp, queues in hex).
bool receive_queue_empty(std::uint16_t port) {
  // Each line lists one UDP socket. The search text is the port as four upper-case hex digits
  // between ':' and a blank; port 8080, for example, gives ":1F90 ".
  std::ifstream in("/proc/net/udp");
  std::string line;
  char local[16];
  std::snprintf(local, sizeof local, ":%04X ", port);
  while (std::getline(in, line)) {
    std::size_t at = line.find(local);
    // Only a match near the start of the line is the local address; the same text further on could
    // be a remote port.
    if (at == std::string::npos || at > 30) continue;
    std::istringstream fields(line);
    std::string sl, local_addr, remote, state, queues;
    fields >> sl >> local_addr >> remote >> state >> queues;
    // The fifth field is tx_queue:rx_queue, and the part after the colon is the receive queue. The
    // first matching socket decides, and none found counts as not empty.
    return queues.substr(queues.find(':') + 1) == "00000000";
  }
  return false;
}

ConfigPacket reply_of(const std::string& bytes) {
  // Starts from a fresh packet, so a short reply still leaves defined fields. A length other than
  // one packet is reported as a failure, and the copy is bounded by the packet size.
  ConfigPacket p = fresh_config_packet();
  EXPECT_EQ(bytes.size(), sizeof p);
  std::memcpy(&p, bytes.data(), std::min(bytes.size(), sizeof p));
  return p;
}

}  // namespace

TEST_F(Konfad, ReadsAndWritesTheStore) {
  EXPECT_EQ(read_udp("/control/lumad/name"), "Wohnzimmer");
  EXPECT_EQ(read_udp("/control/absent"), "");

  // Quotes and SQL-like text must come back byte for byte through the store and over UDP.
  const std::string quoted = "it's \"quoted\"; DROP TABLE config;--";
  // A successful write call returns 232, the same count udp_exchange gives for a whole reply in
  // the start test.
  EXPECT_EQ(schreibe_config_string_udp("/control/lumad/label", quoted.c_str()), 232);
  EXPECT_EQ(get_config("/control/lumad/label"), quoted);
  EXPECT_EQ(read_udp("/control/lumad/label"), quoted);

  EXPECT_EQ(schreibe_config_int_udp("/control/lumad/steps", 42), 232);
  EXPECT_EQ(schreibe_config_float_udp("/control/lumad/gain", 21.5), 232);
  // A float is stored as text with two decimals, so 21.5 becomes "21.50".
  EXPECT_EQ(get_config("/control/lumad/gain"), "21.50");
  EXPECT_EQ(lese_config_int_udp("/control/lumad/steps"), 42);
  EXPECT_DOUBLE_EQ(lese_config_float_udp("/control/lumad/gain"), 21.5);

  // Writing again updates the row: one value, the latest.
  EXPECT_EQ(schreibe_config_int_udp("/control/lumad/steps", 43), 232);
  EXPECT_EQ(get_config("/control/lumad/steps"), "43");

  // A stored value longer than the field arrives as its first 128 bytes.
  const std::string long_value(200, 'L');
  // set_config writes the store directly, so konfad has to deal with a value longer than its
  // 128-byte field.
  set_config("/control/long", long_value);
  EXPECT_EQ(read_udp("/control/long"), long_value.substr(0, 128));

  ConfigPacket req;
  // A raw read request: the reply has role S, echoes the command and the tag, and carries 0 in rw.
  ASSERT_TRUE(make_config_request(req, 'R', "/control/lumad/name", ""));
  ConfigPacket reply = reply_of(exchange(req));
  EXPECT_EQ(reply.role, 'S');
  EXPECT_EQ(reply.command, 'R');
  EXPECT_STREQ(reply.tag, "/control/lumad/name");
  EXPECT_EQ(reply.rw.get(), 0);
}

// Each case spoils one field of an otherwise valid write. Every reply must have role E and rw -1,
// and nothing reaches the store.
TEST_F(Konfad, MalformedRequestsGetAnErrorReplyAndChangeNothing) {
  struct Case {
    const char* what;
    void (*spoil)(ConfigPacket&);
  };
  const Case cases[] = {
      {"role", [](ConfigPacket& p) { p.role = 'X'; }},
      {"command", [](ConfigPacket& p) { p.command = 'D'; }},
      {"empty tag", [](ConfigPacket& p) { std::memset(p.tag, 0, sizeof p.tag); }},
      {"tag separator", [](ConfigPacket& p) { p.tag_end = 'x'; }},
      {"value separator", [](ConfigPacket& p) { p.value_end = 'x'; }},
  };
  for (const Case& c : cases) {
    ConfigPacket req;
    ASSERT_TRUE(make_config_request(req, 'W', "/control/evil", "1"));
    c.spoil(req);
    ConfigPacket reply = reply_of(exchange(req));
    EXPECT_EQ(reply.role, 'E') << c.what;
    EXPECT_EQ(reply.rw.get(), -1) << c.what;
  }
  EXPECT_EQ(get_config("/control/evil"), "");
  EXPECT_NE(root.read("/www/reports/konfad.log").find("Refused a request from 127.0.0.1: role is not C"),
            std::string::npos);
}

TEST_F(Konfad, FloodOfMalformedDatagramsLeavesItAnswering) {
  korvex::UniqueFd s(socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kConfigPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::mt19937 rng(2026);
  std::string junk(1500, '\0');
  // Lengths are random below 1500. Every tenth datagram is exactly one packet long, and any other
  // that lands on that length gets one byte more, so only the tenth ones have the packet size. For
  // example, i 10 sends a packet, and i 7 drawing the packet size sends one byte more.
  for (int i = 0; i < 3000; ++i) {
    std::size_t len = rng() % junk.size();
    // Every tenth one has the right length and random content.
    if (i % 10 == 0) len = sizeof(ConfigPacket);
    if (len == sizeof(ConfigPacket) && i % 10 != 0) ++len;
    for (std::size_t k = 0; k < len; ++k) junk[k] = static_cast<char>(rng());
    // The send result is ignored, since the kernel may drop datagrams when the queue is full.
    sendto(s.get(), junk.data(), len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // A request sent while the queue is full would be lost by the kernel, as
  // any datagram is; what counts is that konfad is still there afterwards.
  ASSERT_TRUE(eventually([] { return receive_queue_empty(kConfigPort); }, std::chrono::seconds(30)));
  EXPECT_EQ(read_udp("/control/lumad/name"), "Wohnzimmer");
  EXPECT_EQ(schreibe_config_string_udp("/control/after", "flood"), 232);
  EXPECT_EQ(get_config("/control/after"), "flood");
  EXPECT_TRUE(service->running());
  // The log must show dropped datagrams together with a running count.
  std::string log = root.read("/www/reports/konfad.log");
  EXPECT_NE(log.find("Dropped a datagram of "), std::string::npos);
  EXPECT_NE(log.find(" dropped so far)"), std::string::npos);
}

// Started without a database, konfad still answers with a reply of 232 bytes, role E in its first
// byte. Once the database exists, the same process answers from it without a restart.
TEST(KonfadStart, AnswersErrorsUntilTheDatabaseExists) {
  TempRoot root;
  Process service({bin("konfad")}, root.dir());
  ASSERT_TRUE(eventually([&] { return service.out().find("konfad started.") != std::string::npos; }));
  ConfigPacket req;
  ASSERT_TRUE(make_config_request(req, 'R', "/control/lumad/name", ""));
  char reply[sizeof req + 1];
  ASSERT_EQ(udp_exchange("127.0.0.1", kConfigPort, &req, sizeof req, reply, sizeof reply, kWaitSeconds), 232);
  EXPECT_EQ(reply[0], 'E');

  make_config({{"/control/lumad/name", "Flur"}});
  char out[kValueBuffer];
  lese_config_string_udp("/control/lumad/name", out);
  EXPECT_STREQ(out, "Flur");
}
