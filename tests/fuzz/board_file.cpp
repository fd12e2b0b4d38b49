// The board file: any text. Every problem names a line of the text; every
// item the parser keeps lies in its range and every peer has a usable place;
// a peer's own key reads back as that peer and the state-file lines built
// from it split back into output and value; the kept items written out again
// re-parse to the same items without a problem; and every kept chip line
// configures its chip model (under the sanitizers: no overflow, whatever its
// settings say).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "sim/board.h"
#include "sim/board_file.h"
#include "sim/board_state.h"
#include "sim/chip.h"
#include "tests/fuzz/check.h"

namespace {

void check_state_key(const std::string& key) {
  sim::StateLine s;
  FUZZ_CHECK(sim::split_state_line(key + " out \"a b\"", s));
  FUZZ_CHECK(s.key == key + " out");
  FUZZ_CHECK(s.value == "\"a b\"");
}

bool word_ok(const std::string& w) {
  return !w.empty() && w.find_first_of(" \t\n\v\f\r#") == std::string::npos;
}

bool value_ok(const std::string& v) { return v.find_first_of(" \t\n\v\f\r#") == std::string::npos; }

void params_ok(const sim::Params& p) {
  for (const auto& [key, value] : p.all()) {
    FUZZ_CHECK(word_ok(key) && key.find('=') == std::string::npos);
    FUZZ_CHECK(value_ok(value));
  }
}

std::string params_text(const sim::Params& p) {
  std::string out;
  for (const auto& [key, value] : p.all()) out += " " + key + "=" + value;
  return out;
}

std::string peer_text(const sim::PeerLine& l) {
  std::string out = l.kind + " " + l.type;
  out += l.kind == "serial" ? " dev=" + l.dev : " addr=" + l.addr + " port=" + std::to_string(l.port);
  if (!l.unit.empty()) out += " unit=" + l.unit;
  return out + params_text(l.params) + "\n";
}

// The kept items as board-file text, in a fixed order.
std::string render(const sim::BoardText& t) {
  std::string out;
  for (const sim::PinLine& p : t.pins) out += "pin " + sim::pin_name(p.port, p.pin) + " " + std::to_string(p.level) + "\n";
  for (const sim::ChipLine& c : t.chips) {
    const sim::Placement& w = c.where;
    out += "chip " + w.type + " bus=" + std::to_string(w.bus) + " group=" + std::to_string(w.group) +
           " port=" + std::to_string(w.port) + " addr=" + std::to_string(w.addr) + params_text(c.params) + "\n";
  }
  for (const sim::PeerEntry& s : t.peers) {
    out += peer_text(s.peer);
    for (const sim::PeerLine& u : s.units) out += peer_text(u);
  }
  return out;
}

// A board for the chip models to belong to; never destroyed, so it leaves
// no state file behind.
sim::Board& scratch_board() {
  static sim::Board* board = [] {
    char path[] = "/tmp/fuzz-board-XXXXXX";
    int fd = ::mkstemp(path);
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    auto* b = new sim::Board(path);
    ::unlink(path);
    return b;
  }();
  return *board;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::istringstream in(input);
  const sim::BoardText t = sim::parse_board_text(in);

  std::size_t lines = 0;
  for (char c : input) lines += c == '\n' ? 1 : 0;
  if (!input.empty() && input.back() != '\n') ++lines;
  for (const sim::BoardFileProblem& p : t.problems) {
    FUZZ_CHECK(p.line >= 1 && static_cast<std::size_t>(p.line) <= lines);
    FUZZ_CHECK(!p.what.empty());
  }

  for (const sim::PinLine& p : t.pins) {
    FUZZ_CHECK(p.port >= 0 && p.port < sim::Board::kPorts && p.pin >= 0 && p.pin < 32);
    FUZZ_CHECK(p.level == 0 || p.level == 1);
  }
  for (const sim::ChipLine& c : t.chips) {
    const sim::Placement& w = c.where;
    FUZZ_CHECK(word_ok(w.type) && w.type.find('=') == std::string::npos);
    bool known = false;
    for (int b : sim::Board::kBuses) known = known || b == w.bus;
    FUZZ_CHECK(known);
    FUZZ_CHECK(w.group >= 0 && w.group <= 7 && w.port >= 0 && w.port <= 7 && w.addr >= 0 && w.addr <= 7);
    params_ok(c.params);
  }
  for (const sim::PeerEntry& s : t.peers) {
    const sim::PeerLine& l = s.peer;
    FUZZ_CHECK(l.unit.empty());
    FUZZ_CHECK(word_ok(l.type) && l.type.find('=') == std::string::npos);
    if (l.kind == "serial") {
      FUZZ_CHECK(l.dev.size() >= 2 && l.dev[0] == '/' && l.dev.find("/../") == std::string::npos);
    } else {
      FUZZ_CHECK(l.kind == "http" && sim::loopback_address(l.addr));
      FUZZ_CHECK(l.port >= 1 && l.port <= 65535);
    }
    params_ok(l.params);
    std::istringstream key(l.key());
    const sim::BoardText back = sim::parse_board_text(key);
    FUZZ_CHECK(back.problems.empty() && back.peers.size() == 1 && back.peers[0].peer.key() == l.key());
    check_state_key(l.key());
    for (const sim::PeerLine& u : s.units) {
      FUZZ_CHECK(!u.unit.empty() && u.type == l.type && u.key() == l.key());
      check_state_key(l.key() + " unit=" + u.unit);
    }
  }

  // Written out and read again: the same items, and nothing to complain about.
  const std::string text = render(t);
  std::istringstream again(text);
  const sim::BoardText t2 = sim::parse_board_text(again);
  FUZZ_CHECK(t2.problems.empty());
  FUZZ_CHECK(render(t2) == text);

  // Every chip model takes its settings, twice as on a reload; a refused
  // value leaves a problem text behind instead of reaching its arithmetic.
  sim::Board& board = scratch_board();
  for (const sim::ChipLine& c : t.chips) {
    std::unique_ptr<sim::Chip> chip = sim::make_sensor_chip(board, c.where);
    if (chip == nullptr) chip = sim::make_module_chip(board, c.where);
    if (chip == nullptr) continue;
    chip->configure(c.params);
    chip->configure(c.params);
  }
  return 0;
}
