// Reading the board file: input pin levels, the chips it places and the
// serial and network peers. A bad line is reported with file and line number
// and left out; the rest still counts.
#include "sim/board_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "sim/board.h"
#include "sim/wire.h"

namespace sim {
namespace {

bool small_number(const std::string& text, long lo, long hi, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  long v = std::strtol(text.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

bool known_bus(int bus) {
  for (int b : Board::kBuses) {
    if (b == bus) return true;
  }
  return false;
}

// Collects the problems of one line; the first one ends the line.
struct Lines {
  BoardText& out;
  int lineno = 0;
  bool peer = false;

  bool bad(const std::string& what) {
    out.problems.push_back({lineno, what, peer});
    return false;
  }
};

// The key=value words after a line's type. Returns false on a word without '='.
bool key_values(Lines& lines, std::istringstream& in, std::map<std::string, std::string>& kv) {
  std::string tok;
  while (in >> tok) {
    auto eq = tok.find('=');
    if (eq == std::string::npos || eq == 0) return lines.bad("expected key=value, found \"" + tok + "\"");
    kv[tok.substr(0, eq)] = tok.substr(eq + 1);
  }
  return true;
}

// Removes a key from the map into `value`; false when it was not there.
bool take(std::map<std::string, std::string>& kv, const char* key, std::string& value) {
  auto it = kv.find(key);
  if (it == kv.end()) return false;
  value = it->second;
  kv.erase(it);
  return true;
}

bool parse_chip(Lines& lines, std::istringstream& in, ChipLine& out) {
  std::string type;
  if (!(in >> type) || type.find('=') != std::string::npos) return lines.bad("chip line without a chip type");
  out.where.type = type;
  out.line = lines.lineno;
  std::map<std::string, std::string> kv;
  if (!key_values(lines, in, kv)) return false;
  std::string value;
  if (!take(kv, "bus", value)) return lines.bad("chip " + type + " without bus=");
  if (!small_number(value, 0, 255, out.where.bus) || !known_bus(out.where.bus)) {
    return lines.bad("no bus " + value + " (buses are 0, 1, 2, 16, 17, 18)");
  }
  for (const char* key : {"group", "port", "addr"}) {
    int& slot = key[0] == 'g' ? out.where.group : key[0] == 'p' ? out.where.port : out.where.addr;
    if (take(kv, key, value) && !small_number(value, 0, 7, slot)) {
      return lines.bad(std::string(key) + "=" + value + " is not 0..7");
    }
  }
  out.params = Params(std::move(kv));
  return true;
}

bool parse_peer(Lines& lines, const std::string& kind, std::istringstream& in, PeerLine& out) {
  std::string type;
  if (!(in >> type) || type.find('=') != std::string::npos) return lines.bad(kind + " line without a peer type");
  out.kind = kind;
  out.type = type;
  out.line = lines.lineno;
  std::map<std::string, std::string> kv;
  if (!key_values(lines, in, kv)) return false;
  if (kind == "serial") {
    if (!take(kv, "dev", out.dev)) return lines.bad("serial " + type + " without dev=");
    // The device is linked under the root: an absolute path, no way out of it.
    if (out.dev.size() < 2 || out.dev[0] != '/' || out.dev.back() == '/' ||
        out.dev.find("/../") != std::string::npos || out.dev.ends_with("/..")) {
      return lines.bad("dev=" + out.dev + " is not a device path such as /dev/ttyS2");
    }
  } else {
    if (!take(kv, "addr", out.addr)) return lines.bad("http " + type + " without addr=");
    if (!loopback_address(out.addr)) return lines.bad("addr=" + out.addr + " is not a loopback address (127.x.y.z)");
    std::string port;
    if (take(kv, "port", port) && !small_number(port, 1, 65535, out.port)) {
      return lines.bad("port=" + port + " is not 1..65535");
    }
  }
  if (take(kv, "unit", out.unit) && out.unit.empty()) return lines.bad("unit= without a name");
  out.params = Params(std::move(kv));
  return true;
}

// Places a parsed peer line: a new peer, or a unit of the peer line before it.
void place_peer(Lines& lines, PeerLine&& p) {
  std::string key = p.key();
  PeerEntry* owner = nullptr;
  for (PeerEntry& s : lines.out.peers) {
    bool same_place = p.kind == "serial" ? s.peer.dev == p.dev : s.peer.addr == p.addr && s.peer.port == p.port;
    if (s.peer.kind != p.kind || !same_place) continue;
    if (s.peer.type != p.type || p.unit.empty()) {
      lines.bad("line " + std::to_string(s.peer.line) + " already places a peer there (" + s.peer.key() + ")");
      return;
    }
    owner = &s;
  }
  if (p.unit.empty()) {
    lines.out.peers.push_back({std::move(p), {}});
    return;
  }
  if (owner == nullptr) {
    lines.bad("unit " + p.unit + " before its peer's line (" + key + ")");
    return;
  }
  for (const PeerLine& u : owner->units) {
    if (u.unit == p.unit) {
      lines.bad("unit " + p.unit + " of " + key + " is already on line " + std::to_string(u.line));
      return;
    }
  }
  owner->units.push_back(std::move(p));
}

std::vector<std::pair<std::string, ChipFactory>>& extra_types() {
  static std::vector<std::pair<std::string, ChipFactory>> types;
  return types;
}

std::unique_ptr<Chip> make_extra_chip(Board& board, const Placement& where) {
  for (auto& [type, make] : extra_types()) {
    if (type == where.type) return make(board, where);
  }
  return nullptr;
}

}  // namespace

std::string PeerLine::key() const {
  if (kind == "serial") return "serial " + type + " dev=" + dev;
  return kind + " " + type + " addr=" + addr + " port=" + std::to_string(port);
}

bool loopback_address(const std::string& text) {
  int parts[4];
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t end = text.find('.', pos);
    if ((i < 3) != (end != std::string::npos)) return false;
    std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    parts[i] = std::atoi(part.c_str());
    if (parts[i] > 255) return false;
    pos = end + 1;
  }
  return parts[0] == 127;
}

BoardText parse_board_text(std::istream& in) {
  BoardText out;
  Lines lines{out};
  std::string text;
  while (std::getline(in, text)) {
    ++lines.lineno;
    auto hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    std::istringstream words(text);
    std::string word;
    if (!(words >> word)) continue;
    lines.peer = word == "serial" || word == "http";
    if (word == "pin") {
      std::string name, value, extra;
      PinLine p;
      if (!(words >> name) || !parse_pin(name, p.port, p.pin)) {
        lines.bad("\"" + name + "\" is not a pin (PA0 .. PE31)");
      } else if (!(words >> value) || (value != "0" && value != "1") || (words >> extra)) {
        lines.bad("pin " + name + " wants the level 0 or 1");
      } else {
        p.level = value == "1" ? 1 : 0;
        out.pins.push_back(p);
      }
    } else if (word == "chip") {
      ChipLine c;
      if (parse_chip(lines, words, c)) out.chips.push_back(std::move(c));
    } else if (lines.peer) {
      PeerLine p;
      if (parse_peer(lines, word, words, p)) place_peer(lines, std::move(p));
    } else {
      lines.bad("unknown item \"" + word + "\" (pin, chip, serial or http)");
    }
  }
  return out;
}

bool read_board_file(const std::string& path, BoardFileStamp& stamp, BoardText& text) {
  // Non-blocking, so opening a FIFO with no writer returns at once; the
  // fstat below then refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBoardFileBytes) {
    ::close(fd);
    return false;
  }
  std::string data;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || static_cast<long long>(data.size()) + n > kMaxBoardFileBytes) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  stamp.size = st.st_size;
  stamp.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  stamp.inode = st.st_ino;
  std::istringstream in(data);
  text = parse_board_text(in);
  return true;
}

void report_board_problem(const std::string& file, const BoardFileProblem& p) {
  std::fprintf(stderr, "%s:%d: %s; line ignored\n", file.c_str(), p.line, p.what.c_str());
}

void register_chip_type(std::string type, ChipFactory make) {
  for (auto& entry : extra_types()) {
    if (entry.first == type) {
      entry.second = make;
      return;
    }
  }
  extra_types().emplace_back(std::move(type), make);
}

bool Board::load_file() {
  BoardFileStamp stamp;
  BoardText text;
  if (!read_board_file(path_, stamp, text)) return false;
  file_size_ = stamp.size;
  file_mtime_ns_ = stamp.mtime_ns;
  file_inode_ = stamp.inode;

  // Serial and network peers are simad's; the GPIO-level board leaves them,
  // and the problems of their lines, to it.
  for (const BoardFileProblem& p : text.problems) {
    if (!p.peer) report_board_problem(path_, p);
  }
  std::array<std::uint32_t, kPorts> levels{};
  std::array<std::uint32_t, kPorts> given{};
  for (const PinLine& p : text.pins) {
    given[p.port] |= 1u << p.pin;
    if (p.level != 0) {
      levels[p.port] |= 1u << p.pin;
    } else {
      levels[p.port] &= ~(1u << p.pin);
    }
  }
  std::vector<Pending> wanted;
  wanted.reserve(text.chips.size());
  for (ChipLine& c : text.chips) wanted.push_back({std::move(c.where), std::move(c.params), c.line});
  // Pins the file leaves out read 0, except those a chip drives.
  for (int port = 0; port < kPorts; ++port) {
    std::uint32_t keep = chip_inputs_[port] & ~given[port];
    input_level_[port] = (levels[port] & given[port]) | (input_level_[port] & keep);
    chip_inputs_[port] = keep;
  }
  apply_chips(wanted);
  return true;
}

void Board::apply_chips(std::vector<Pending>& wanted) {
  std::vector<std::unique_ptr<Chip>> old = std::move(chips_);
  chips_.clear();
  for (Pending& p : wanted) {
    std::unique_ptr<Chip> chip;
    // A chip that stays in place keeps its registers; only its settings change.
    for (auto& o : old) {
      if (o == nullptr) continue;
      const Placement& w = o->where();
      if (w.type == p.where.type && w.bus == p.where.bus && w.group == p.where.group && w.port == p.where.port &&
          w.addr == p.where.addr) {
        chip = std::move(o);
        break;
      }
    }
    if (chip == nullptr) chip = make_sensor_chip(*this, p.where);
    if (chip == nullptr) chip = make_module_chip(*this, p.where);
    if (chip == nullptr) chip = make_extra_chip(*this, p.where);
    if (chip == nullptr) {
      report_board_problem(path_, {p.line, "unknown chip type \"" + p.where.type + "\"", false});
      continue;
    }
    chip->configure(p.params);
    // A value the chip refused leaves the whole line out, as a bad bus does.
    if (!p.params.problem().empty()) {
      report_board_problem(path_, {p.line, p.params.problem(), false});
      continue;
    }
    chips_.push_back(std::move(chip));
  }
  std::vector<Chip*> all;
  all.reserve(chips_.size());
  for (auto& c : chips_) all.push_back(c.get());
  for (auto& w : wires_) w->attach(all);
  // Outputs of chips that are gone no longer wait for the state file.
  std::erase_if(chips_dirty_, [&](const Chip* c) {
    for (const Chip* a : all) {
      if (a == c) return false;
    }
    return true;
  });
  // `old` now holds only the chips the file no longer places.
}

void Board::reload_if_changed() {
  struct stat st {};
  // A board file that went away keeps the board as it was.
  if (::stat(path_.c_str(), &st) != 0) return;
  long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  if (st.st_size == file_size_ && mtime == file_mtime_ns_ && st.st_ino == file_inode_) return;
  if (load_file()) ok_ = true;
}

}  // namespace sim
