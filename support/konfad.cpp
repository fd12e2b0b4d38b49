// konfad: the configuration service on UDP 127.0.0.1:54001. Programs without
// a database connection of their own (lumad, stekhub, the Plugwise clients,
// the clock and button daemons) read and write configuration tags through it.
//
// Every 232-byte request gets one 232-byte reply: role 'S' when served, 'E'
// when the request was refused or the store failed, command and tag echoed,
// RW 0 or -1. For 'R' the value field carries the stored value (its first
// 128 bytes), for 'W' the value that was stored. Datagrams of any other
// length are dropped and counted in /www/reports/konfad.log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/config_store.h"
#include "common/fd.h"
#include "common/log.h"
#include "common/udp.h"
#include "support/konfad_request.h"

namespace {

namespace store = korvex::store;
namespace udp = korvex::udp;
using udp::ConfigPacket;

constexpr const char* kLogFile = "/www/reports/konfad.log";
// Start, warnings and errors; the per-request trace (level 4) stays off.
constexpr std::uint8_t kLogLevel = 3;

struct State {
  korvex::UniqueFd sock;
  store::Db db;  // opened on first use, dropped after a failure
  unsigned long served = 0;
  unsigned long refused = 0;
  unsigned long dropped = 0;
};

sqlite3* database(State& st) {
  if (!st.db) {
    st.db = store::open_config();
    if (!st.db) schreibe_logf(3, "Cannot open the configuration database %s", store::kConfigDbPath);
  }
  return st.db.get();
}

// Serves one well-formed request into `reply`; a failed store access drops
// the connection, so the next request opens it afresh.
bool serve(State& st, const ConfigPacket& req, ConfigPacket& reply) {
  sqlite3* db = database(st);
  if (db == nullptr) return false;
  if (!korvex::konfad::serve_request(db, req, reply)) {
    st.db.reset();
    return false;
  }
  return true;
}

void answer(State& st, const ConfigPacket& req, const sockaddr_in& from) {
  ConfigPacket reply = req;
  reply.tag_end = 0;
  reply.value_end = 0;
  bool ok = false;
  if (const char* fault = korvex::konfad::request_fault(req)) {
    ++st.refused;
    schreibe_logf(3, "Refused a request from %s: %s (%lu refused so far)", inet_ntoa(from.sin_addr), fault,
                  st.refused);
  } else {
    ok = serve(st, req, reply);
    if (ok) ++st.served;
  }
  reply.role = ok ? 'S' : 'E';
  reply.rw.set(ok ? 0 : -1);
  if (sendto(st.sock.get(), &reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from) < 0) {
    schreibe_logf(3, "Cannot answer %s: %s", inet_ntoa(from.sin_addr), std::strerror(errno));
  }
}

bool open_socket(State& st) {
  st.sock.reset(socket(AF_INET, SOCK_DGRAM, 0));
  if (!st.sock) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(udp::kConfigPort);
  inet_pton(AF_INET, udp::kLoopback, &sa.sin_addr);
  return bind(st.sock.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

void run(State& st) {
  for (;;) {
    // One byte more than a request, and MSG_TRUNC for the true length of
    // anything longer, so every wrong length is seen as such.
    char buf[sizeof(ConfigPacket) + 1];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t n = recvfrom(st.sock.get(), buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      if (errno != EINTR) schreibe_logf(3, "Receive failed: %s", std::strerror(errno));
      continue;
    }
    if (static_cast<std::size_t>(n) != sizeof(ConfigPacket)) {
      ++st.dropped;
      schreibe_logf(3, "Dropped a datagram of %zd bytes from %s (%lu dropped so far)", n,
                    inet_ntoa(from.sin_addr), st.dropped);
      continue;
    }
    ConfigPacket req;
    std::memcpy(&req, buf, sizeof req);
    answer(st, req, from);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "Usage: %s (no arguments)\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  korvex::log::setup(kLogFile, kLogLevel, korvex::log::Form::plain);
  State st;
  if (!open_socket(st)) {
    std::printf("konfad: cannot listen on UDP %s:%d: %s\n", udp::kLoopback, udp::kConfigPort, std::strerror(errno));
    schreibe_logf(3, "Cannot listen on UDP %s:%d: %s", udp::kLoopback, udp::kConfigPort, std::strerror(errno));
    return 1;
  }
  std::printf("konfad started. Listening to UDP %s:%d\n", udp::kLoopback, udp::kConfigPort);
  schreibe_logf(1, "konfad started. Listening to UDP %s:%d", udp::kLoopback, udp::kConfigPort);
  run(st);
}
