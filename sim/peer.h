#pragma once
// A peer is a device on the far side of one of the controller's serial ports
// or network links: the LCD module on /dev/ttyS2, later the Plugwise stick,
// the UMTS modem, the powerline coupler and the network power sockets. simad
// builds peers from the board file's serial and http lines, carries their
// bytes, and records their outputs in the board's state file beside the
// chips' outputs.
//
// A peer model is pure protocol: bytes in, bytes out, no descriptors and no
// clock of its own, so a test drives it in-process exactly as simad does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/board_file.h"
#include "sim/chip.h"

namespace sim {

// What the board file says about one peer: its own line's keys, and the
// lines of its units (the plugs behind a stick) by unit name.
struct PeerSettings {
  Params params;
  std::vector<std::pair<std::string, Params>> units;
};

class Peer {
 public:
  virtual ~Peer() = default;

  // The settings of the peer's lines; called when the peer is created and
  // again whenever the board file changes while its identity (kind, type,
  // place) stays. Fault knobs and things the outside world does (a key
  // pressed, a plug switched by hand) arrive here.
  virtual void configure(const PeerSettings& settings) = 0;

  // What the peer was told, as (output, value) pairs: simad writes them as
  // "<peer key> <output> <value>" into the state file when they change.
  // Output names hold no blank and no '='; a unit's outputs are named
  // "unit=<name> <output>".
  virtual void outputs(std::vector<std::pair<std::string, std::string>>& out) const = 0;
};

// A peer on a serial line. simad gives it a pseudo-terminal linked at its
// device path and calls on_bytes() for every read from the line and poll()
// on every turn of its loop (at least every kPollMs).
class SerialPeer : public Peer {
 public:
  static constexpr int kPollMs = 100;

  // Bytes the host wrote, as one read delivered them; what the peer sends
  // back goes into `reply`.
  virtual void on_bytes(const std::uint8_t* data, std::size_t n, std::string& reply) = 0;
  // Bytes the peer sends of its own accord (a key, a modem's unsolicited
  // result, an answer whose time has come); `now_ms` is a monotonic clock.
  virtual void poll(std::uint64_t now_ms, std::string& send) {
    (void)now_ms;
    (void)send;
  }
};

// The seam for peers on loopback HTTP (network power sockets): each listens on
// its own address in 127.0.0.0/8 and port, so several devices of one kind can
// sit side by side as on a real network. simad does not serve HTTP yet; a peer
// type that derives from this gets one request at a time, already parsed.
struct HttpRequest {
  std::string method;  // "GET", "POST"
  std::string target;  // path and query, as sent
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html";
  std::string body;
};

class HttpPeer : public Peer {
 public:
  virtual void on_request(const HttpRequest& request, HttpResponse& response) = 0;
};

// The peer types the board file may name: "serial lcd ..." and so on. Null
// for a type this kind does not know.
std::unique_ptr<SerialPeer> make_serial_peer(const std::string& type);
std::unique_ptr<HttpPeer> make_http_peer(const std::string& type);

// The settings of a parsed peer and its units.
PeerSettings peer_settings(const PeerEntry& entry);

}  // namespace sim
