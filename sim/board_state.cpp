// The state file "<board file>.state": one line per output with its latest
// value. Several processes may drive the same board, so each one merges only
// the outputs it changed into what is there, under an exclusive flock on
// "<board file>.state.lock", and renames a complete new file into place.
#include "sim/board_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/fd.h"
#include "common/replace_file.h"
#include "sim/board.h"

namespace sim {

// The key of a state line is everything up to its value: "pin PA29", or the
// item word, the type, the key=value words of the place and the output name
// ("chip lm75 bus=0 group=0 port=0 addr=1 temp", "serial lcd dev=/dev/ttyS2
// line0"); the value is the rest.
bool split_state_line(const std::string& line, StateLine& out) {
  std::istringstream in(line);
  std::string first;
  if (!(in >> first)) return false;
  if (first != "pin" && first != "chip" && first != "serial" && first != "http") return false;
  std::size_t pos = 0;
  int words = first == "pin" ? 2 : 3;
  for (int i = 0; i < words; ++i) {
    std::size_t begin = line.find_first_not_of(" \t", pos);
    if (begin == std::string::npos) return false;
    pos = line.find_first_of(" \t", begin);
    if (pos == std::string::npos) return false;
    // The place words hold '='; the output name after them does not.
    if (i == 2 && line.substr(begin, pos - begin).find('=') != std::string::npos) --i;
  }
  out.key = line.substr(0, pos);
  std::size_t v = line.find_first_not_of(" \t", pos);
  out.value = v == std::string::npos ? "" : line.substr(v);
  return true;
}

void Board::flush_state() {
  last_flush_us_ = micros();
  flushed_once_ = true;
  std::vector<StateLine> mine;
  for (int port = 0; port < kPorts; ++port) {
    for (int pin = 0; pin < 32; ++pin) {
      if ((pins_dirty_[port] & (1u << pin)) == 0) continue;
      mine.push_back({"pin " + pin_name(port, pin), (latch_[port] & (1u << pin)) != 0 ? "1" : "0"});
    }
    pins_dirty_[port] = 0;
  }
  std::vector<std::pair<std::string, std::string>> outs;
  for (const Chip* c : chips_dirty_) {
    outs.clear();
    c->outputs(outs);
    const Placement& w = c->where();
    char place[96];
    std::snprintf(place, sizeof place, " bus=%d group=%d port=%d addr=%d ", w.bus, w.group, w.port, w.addr);
    for (auto& [name, value] : outs) mine.push_back({"chip " + w.type + place + name, value});
  }
  chips_dirty_.clear();
  if (mine.empty()) return;

  merge_state_file(state_path(), mine, write_failed_);
}

bool merge_state_file(const std::string& state, const std::vector<StateLine>& mine, bool& reported) {
  if (mine.empty()) return true;
  korvex::UniqueFd lock(::open((state + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock || ::flock(lock.get(), LOCK_EX) != 0) {
    if (!reported) std::fprintf(stderr, "%s: cannot lock the board state file\n", state.c_str());
    reported = true;
    return false;
  }
  std::vector<StateLine> all;
  {
    std::ifstream in(state);
    std::string line;
    StateLine e;
    while (std::getline(in, line)) {
      if (split_state_line(line, e)) all.push_back(e);
    }
  }
  for (const StateLine& m : mine) {
    bool found = false;
    for (StateLine& a : all) {
      if (a.key == m.key) {
        a.value = m.value;
        found = true;
        break;
      }
    }
    if (!found) all.push_back(m);
  }
  std::string text;
  for (const StateLine& a : all) text.append(a.key).append(1, ' ').append(a.value).append(1, '\n');
  std::string tmp = state + ".tmp" + std::to_string(::getpid());
  korvex::Replace r = korvex::replace_file_via(tmp, state, text);
  if (r == korvex::Replace::ok) return true;
  if (!reported) {
    if (r == korvex::Replace::rename_failed)
      std::fprintf(stderr, "%s: cannot rename into place\n", state.c_str());
    else
      std::fprintf(stderr, "%s: cannot write the board state file\n", tmp.c_str());
  }
  reported = true;
  return false;
}

}  // namespace sim
