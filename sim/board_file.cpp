// Reading the board file: input pin levels and the chips it places. A bad line
// is reported with file and line number and left out; the rest still counts.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "sim/board.h"
#include "sim/wire.h"

namespace sim {
namespace {

void complain(const std::string& file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s; line ignored\n", file.c_str(), line, what.c_str());
}

bool small_number(const std::string& text, int lo, int hi, int& out) {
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

// One "chip" line; false (with a message) when it cannot be used.
bool parse_chip(const std::string& file, int lineno, std::istringstream& in, Board::Pending& out) {
  std::string type;
  if (!(in >> type) || type.find('=') != std::string::npos) {
    complain(file, lineno, "chip line without a chip type");
    return false;
  }
  out.where.type = type;
  out.line = lineno;
  bool have_bus = false;
  std::map<std::string, std::string> kv;
  std::string tok;
  while (in >> tok) {
    auto eq = tok.find('=');
    if (eq == std::string::npos || eq == 0) {
      complain(file, lineno, "expected key=value, found \"" + tok + "\"");
      return false;
    }
    std::string key = tok.substr(0, eq);
    std::string value = tok.substr(eq + 1);
    if (key == "bus") {
      if (!small_number(value, 0, 255, out.where.bus) || !known_bus(out.where.bus)) {
        complain(file, lineno, "no bus " + value + " (buses are 0, 1, 2, 16, 17, 18)");
        return false;
      }
      have_bus = true;
    } else if (key == "group" || key == "port" || key == "addr") {
      int& slot = key == "group" ? out.where.group : key == "port" ? out.where.port : out.where.addr;
      if (!small_number(value, 0, 7, slot)) {
        complain(file, lineno, key + "=" + value + " is not 0..7");
        return false;
      }
    } else {
      kv[key] = value;
    }
  }
  if (!have_bus) {
    complain(file, lineno, "chip " + type + " without bus=");
    return false;
  }
  out.params = Params(std::move(kv));
  return true;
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
  struct stat st {};
  std::ifstream f(path_);
  if (!f || ::stat(path_.c_str(), &st) != 0) return false;
  file_size_ = st.st_size;
  file_mtime_ns_ = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  file_inode_ = st.st_ino;

  std::array<std::uint32_t, kPorts> levels{};
  std::array<std::uint32_t, kPorts> given{};
  std::vector<Pending> wanted;
  std::string text;
  int lineno = 0;
  while (std::getline(f, text)) {
    ++lineno;
    auto hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    std::istringstream in(text);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "pin") {
      std::string name, value, extra;
      int port = 0, pin = 0;
      if (!(in >> name) || !parse_pin(name, port, pin)) {
        complain(path_, lineno, "\"" + name + "\" is not a pin (PA0 .. PE31)");
      } else if (!(in >> value) || (value != "0" && value != "1") || (in >> extra)) {
        complain(path_, lineno, "pin " + name + " wants the level 0 or 1");
      } else {
        given[port] |= 1u << pin;
        if (value == "1") levels[port] |= 1u << pin;
      }
    } else if (word == "chip") {
      Pending p;
      if (parse_chip(path_, lineno, in, p)) wanted.push_back(std::move(p));
    } else {
      complain(path_, lineno, "unknown item \"" + word + "\" (pin or chip)");
    }
  }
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
      complain(path_, p.line, "unknown chip type \"" + p.where.type + "\"");
      continue;
    }
    chip->configure(p.params);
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
