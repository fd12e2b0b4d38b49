// The board file: any text. Every problem names a line of the text, every
// peer kept has a usable place, a peer's own key reads back as that peer, and
// the state-file lines built from it split back into output and value.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "sim/board_file.h"
#include "sim/board_state.h"
#include "tests/fuzz/check.h"

namespace {

void check_state_key(const std::string& key) {
  sim::StateLine s;
  FUZZ_CHECK(sim::split_state_line(key + " out \"a b\"", s));
  FUZZ_CHECK(s.key == key + " out");
  FUZZ_CHECK(s.value == "\"a b\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  sim::BoardText t = sim::parse_board_text(in);

  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  if (!text.empty() && text.back() != '\n') ++lines;
  for (const sim::BoardFileProblem& p : t.problems) {
    FUZZ_CHECK(p.line >= 1 && static_cast<std::size_t>(p.line) <= lines);
    FUZZ_CHECK(!p.what.empty());
  }
  for (const sim::ChipLine& c : t.chips) {
    FUZZ_CHECK(c.where.group >= 0 && c.where.group <= 7 && c.where.port >= 0 && c.where.port <= 7);
    FUZZ_CHECK(c.where.addr >= 0 && c.where.addr <= 7);
  }
  for (const sim::PeerSpec& spec : t.peers) {
    const sim::PeerLine& p = spec.peer;
    FUZZ_CHECK(p.unit.empty());
    if (p.kind == "serial") {
      FUZZ_CHECK(p.dev.size() >= 2 && p.dev[0] == '/' && p.dev.find("/../") == std::string::npos);
    } else {
      FUZZ_CHECK(p.kind == "http" && sim::loopback_address(p.addr) && p.port >= 1 && p.port <= 65535);
    }
    std::istringstream again(p.key());
    sim::BoardText back = sim::parse_board_text(again);
    FUZZ_CHECK(back.problems.empty() && back.peers.size() == 1 && back.peers[0].peer.key() == p.key());
    check_state_key(p.key());
    for (const sim::PeerLine& u : spec.units) {
      FUZZ_CHECK(!u.unit.empty() && u.key() == p.key());
      check_state_key(p.key() + " unit=" + u.unit);
    }
  }
  return 0;
}
