#pragma once
// The local UDP protocol on 127.0.0.1: configuration requests to the
// configuration service (konfad, port 54001), plug commands to the Plugwise
// server, and one-way datagrams. Every exchange opens a socket of its own and
// closes it again, so exchanges never see each other's replies.
#include <cstddef>
#include <cstdint>

namespace korvex::udp {

inline constexpr const char* kLoopback = "127.0.0.1";
inline constexpr std::uint16_t kConfigPort = 54001;
// Every caller waits 5 s; an exchange gives up 5 to 6 s after sending.
inline constexpr int kWaitSeconds = 5;
// Largest datagram an exchange takes in.
inline constexpr std::size_t kReceiveSize = 1024;

// Little-endian integers of the wire layouts, whatever the host's order.
struct LeI32 {
  std::uint8_t b[4];
  std::int32_t get() const;
  void set(std::int32_t v);
};
struct LeI16 {
  std::uint8_t b[2];
  std::int16_t get() const;
  void set(std::int16_t v);
};

inline constexpr std::size_t kTagSize = 80;
inline constexpr std::size_t kValueSize = 128;
// A caller's buffer for a value read over UDP: the 128 bytes of the value
// field and a NUL behind them, since a full field carries no terminator.
inline constexpr std::size_t kValueBuffer = kValueSize + 1;

// Request and reply of the configuration service, 232 bytes.
struct ConfigPacket {
  char role;     // 'C' in a request from a client
  char command;  // 'R' read, 'W' write
  char tag[kTagSize];
  char tag_end;  // always 0
  char value[kValueSize];
  char value_end;  // always 0
  LeI32 rw;
  LeI32 p1;
  LeI32 p2;
  LeI32 p3;
  LeI32 p4;
};
static_assert(sizeof(ConfigPacket) == 232);
static_assert(offsetof(ConfigPacket, tag) == 2);
static_assert(offsetof(ConfigPacket, tag_end) == 82);
static_assert(offsetof(ConfigPacket, value) == 83);
static_assert(offsetof(ConfigPacket, value_end) == 211);
static_assert(offsetof(ConfigPacket, rw) == 212);
static_assert(offsetof(ConfigPacket, p4) == 228);

// Plug command to the Plugwise server and its reply, 20 bytes.
struct PlugCommandPacket {
  char role;     // 'C' request; 'S' served or 'E' error in replies
  char command;  // 'S' plug command, 'T' test
  LeI16 device;  // plug (slave) number
  LeI32 rw;      // result in a reply
  LeI32 error;
  LeI32 p1;  // operation: 0 off, 1 on, 2 read state, 3 read power
  LeI32 p2;
};
static_assert(sizeof(PlugCommandPacket) == 20);
static_assert(offsetof(PlugCommandPacket, device) == 2);
static_assert(offsetof(PlugCommandPacket, rw) == 4);
static_assert(offsetof(PlugCommandPacket, error) == 8);
static_assert(offsetof(PlugCommandPacket, p1) == 12);
static_assert(offsetof(PlugCommandPacket, p2) == 16);

// Fresh packets: role and command blank, device -1, everything else 0.
ConfigPacket fresh_config_packet();
PlugCommandPacket fresh_plug_packet();

// Builds a configuration request; false (packet untouched) when the tag is
// 80 characters or more, or the value 128 or more: cutting either would
// address or store something else than the caller asked for. An empty tag is
// sent like any other; konfad answers it with its refusal.
bool make_config_request(ConfigPacket& p, char command, const char* tag, const char* value);

inline constexpr std::int32_t kPlugNoReply = -43;

}  // namespace korvex::udp

// Sends `length` bytes to address:port and takes the first datagram that
// arrives within `wait_seconds` (plus the rest of the current second).
// Returns its length when it is exactly `length` bytes, and then copies it
// with a NUL behind it into `reply`, which holds `reply_size` bytes (at least
// length + 1). 0 on any failure, with "Timeout (cmd=...)" or "Mismatch ..."
// on standard output, or a line on standard error when no socket can be
// created.
int udp_exchange(const char* address, std::uint16_t port, const void* request, std::size_t length, void* reply,
                 std::size_t reply_size, int wait_seconds);

// Configuration through the service on 127.0.0.1:54001. A failed read gives
// an all-zero value, 0 or 0.0; `out` holds korvex::udp::kValueBuffer bytes and
// is always NUL-terminated. Writes return 232 on success, 0 otherwise.
void lese_config_string_udp(const char* tag, char* out);
long lese_config_int_udp(const char* tag);
double lese_config_float_udp(const char* tag);
int schreibe_config_string_udp(const char* tag, const char* value);
int schreibe_config_int_udp(const char* tag, long value);
int schreibe_config_float_udp(const char* tag, double value);

// Plug command (operation into P1) to the Plugwise server at 127.0.0.1:port.
// The reply's RW, or -43 when no 20-byte reply came.
std::int32_t plug_command(int device, int operation, std::uint16_t port);

// One datagram, nothing awaited. Only a socket that cannot be created is
// reported (on standard error); a datagram nobody takes is not a failure.
void udp_send(const char* address, std::uint16_t port, const void* data, std::size_t length);
