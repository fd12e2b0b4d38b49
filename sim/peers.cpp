// The peer types the board file may name, by kind.

#include "sim/lcd_module.h"
#include "sim/peer.h"

namespace sim {
namespace {

struct SerialType {
  const char* type;
  std::unique_ptr<SerialPeer> (*make)();
};
constexpr SerialType kSerialTypes[] = {
    {"lcd", [] { return std::unique_ptr<SerialPeer>(std::make_unique<LcdModule>()); }},
};

}  // namespace

std::unique_ptr<SerialPeer> make_serial_peer(const std::string& type) {
  for (const SerialType& t : kSerialTypes) {
    if (type == t.type) return t.make();
  }
  return nullptr;
}

// No network peer is modelled yet; the network power sockets will register here.
std::unique_ptr<HttpPeer> make_http_peer(const std::string& type) {
  (void)type;
  return nullptr;
}

PeerSettings peer_settings(const PeerEntry& entry) {
  PeerSettings s;
  s.params = entry.peer.params;
  for (const PeerLine& u : entry.units) s.units.emplace_back(u.unit, u.params);
  return s;
}

}  // namespace sim
