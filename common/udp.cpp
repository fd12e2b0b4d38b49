#include "common/udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/board_int.h"
#include "common/clock.h"
#include "common/fd.h"

namespace korvex::udp {

std::int32_t LeI32::get() const {
  std::uint32_t v = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                    std::uint32_t{b[3]} << 24;
  return static_cast<std::int32_t>(v);
}

void LeI32::set(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int16_t LeI16::get() const { return static_cast<std::int16_t>(b[0] | b[1] << 8); }

void LeI16::set(std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  b[0] = static_cast<std::uint8_t>(u);
  b[1] = static_cast<std::uint8_t>(u >> 8);
}

ConfigPacket fresh_config_packet() {
  ConfigPacket p;
  std::memset(&p, 0, sizeof p);
  p.role = ' ';
  p.command = ' ';
  return p;
}

PlugCommandPacket fresh_plug_packet() {
  PlugCommandPacket p;
  std::memset(&p, 0, sizeof p);
  p.role = ' ';
  p.command = ' ';
  p.device.set(-1);
  return p;
}

bool make_config_request(ConfigPacket& p, char command, const char* tag, const char* value) {
  std::size_t tag_len = std::strlen(tag);
  std::size_t value_len = std::strlen(value);
  if (tag_len >= kTagSize || value_len >= kValueSize) return false;
  p = fresh_config_packet();
  p.role = 'C';
  p.command = command;
  std::memcpy(p.tag, tag, tag_len);
  std::memcpy(p.value, value, value_len);
  return true;
}

namespace {

bool to_address(const char* address, std::uint16_t port, sockaddr_in& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  return inet_pton(AF_INET, address, &sa.sin_addr) == 1;
}

// Milliseconds until the exchange gives up: the wait plus the rest of the
// current wall-clock second, so a 5 s wait ends 5 to 6 s after sending. The
// deadline is kept on the monotonic clock, so midnight or a clock step never
// makes it unreachable.
long wait_ms(int wait_seconds) {
  timeval tv = korvex::clock::now_tv();
  return (wait_seconds + 1) * 1000L - tv.tv_usec / 1000;
}

// A socket that cannot be had (no descriptors left, say) is this process's
// own failure, not the peer's, and says so on standard error.
korvex::UniqueFd open_socket() {
  korvex::UniqueFd s(socket(AF_INET, SOCK_DGRAM, 0));
  if (!s) std::fprintf(stderr, "UDP socket cannot be created: %s\n", std::strerror(errno));
  return s;
}

// A configuration exchange; the reply lands in `reply` when it is 232 bytes.
bool config_exchange(char command, const char* tag, const char* value, ConfigPacket* reply) {
  ConfigPacket req;
  if (!make_config_request(req, command, tag, value)) {
    std::fprintf(stderr, "Configuration request for tag \"%s\" refused: tag or value too long\n", tag);
    return false;
  }
  std::array<char, sizeof(ConfigPacket) + 1> buf{};
  if (udp_exchange(kLoopback, kConfigPort, &req, sizeof req, buf.data(), buf.size(), kWaitSeconds) !=
      static_cast<int>(sizeof(ConfigPacket))) {
    return false;
  }
  if (reply != nullptr) std::memcpy(reply, buf.data(), sizeof(ConfigPacket));
  return true;
}

}  // namespace
}  // namespace korvex::udp

using namespace korvex::udp;

int udp_exchange(const char* address, std::uint16_t port, const void* request, std::size_t length, void* reply,
                 std::size_t reply_size, int wait_seconds) {
  sockaddr_in to;
  if (reply_size < length + 1 || !to_address(address, port, to)) return 0;
  korvex::UniqueFd s = open_socket();
  if (!s) return 0;
  int flags = fcntl(s.get(), F_GETFL, 0);
  if (flags < 0 || fcntl(s.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    std::printf("EROR: Socket konnte nicht auf non-blocking geschaltet werden.");
    return 0;
  }
  // The send is not checked: one that fails shows up as the timeout below.
  sendto(s.get(), request, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms(wait_seconds));

  std::array<char, kReceiveSize> buf;
  ssize_t got = -1;
  while (got < 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      const char* req = static_cast<const char*>(request);
      std::printf("Timeout (cmd=\"%.*s\")\n", static_cast<int>(strnlen(req, length)), req);
      return 0;
    }
    pollfd pfd{s.get(), POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    got = recvfrom(s.get(), buf.data(), buf.size(), 0, nullptr, nullptr);
  }
  if (static_cast<std::size_t>(got) != length) {
    std::printf("Mismatch in number of received bytes (send:%d, received:%d\n", static_cast<int>(length),
                static_cast<int>(got));
    return 0;
  }
  std::memcpy(reply, buf.data(), length);
  static_cast<char*>(reply)[length] = '\0';
  return static_cast<int>(got);
}

void lese_config_string_udp(const char* tag, char* out) {
  std::memset(out, 0, kValueBuffer);
  ConfigPacket reply;
  if (config_exchange('R', tag, "", &reply)) std::memcpy(out, reply.value, kValueSize);
}

long lese_config_int_udp(const char* tag) {
  char v[kValueBuffer];
  lese_config_string_udp(tag, v);
  return korvex::atol32(v);
}

double lese_config_float_udp(const char* tag) {
  char v[kValueBuffer];
  lese_config_string_udp(tag, v);
  return std::atof(v);
}

int schreibe_config_string_udp(const char* tag, const char* value) {
  return config_exchange('W', tag, value, nullptr) ? static_cast<int>(sizeof(ConfigPacket)) : 0;
}

int schreibe_config_int_udp(const char* tag, long value) {
  char v[32];
  std::snprintf(v, sizeof v, "%ld", value);
  return schreibe_config_string_udp(tag, v);
}

int schreibe_config_float_udp(const char* tag, double value) {
  // Wide enough for any double; a text over 127 characters is refused, not cut.
  char v[512];
  std::snprintf(v, sizeof v, "%4.2f", value);
  return schreibe_config_string_udp(tag, v);
}

std::int32_t plug_command(int device, int operation, std::uint16_t port) {
  PlugCommandPacket req = fresh_plug_packet();
  req.role = 'C';
  req.command = 'S';
  req.device.set(static_cast<std::int16_t>(device));
  req.p1.set(operation);
  std::array<char, sizeof(PlugCommandPacket) + 1> buf{};
  if (udp_exchange(kLoopback, port, &req, sizeof req, buf.data(), buf.size(), kWaitSeconds) !=
      static_cast<int>(sizeof(PlugCommandPacket))) {
    return kPlugNoReply;
  }
  PlugCommandPacket reply;
  std::memcpy(&reply, buf.data(), sizeof reply);
  return reply.rw.get();
}

void udp_send(const char* address, std::uint16_t port, const void* data, std::size_t length) {
  sockaddr_in to;
  if (!to_address(address, port, to)) return;
  korvex::UniqueFd s = open_socket();
  if (!s) return;
  sendto(s.get(), data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}
