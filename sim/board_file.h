#pragma once
// The board file as text: what each line places, before anything is built
// from it. Two readers share this parser: sim::Board takes the pins and chips
// (the GPIO-level board inside every program), simad takes the peers (the
// serial and network devices on the far side of a port). Each reader reports
// the bad lines of the items it uses, so a message is printed once.
//
//   pin PB27 1
//   chip <type> bus=<n> [group=<g>] [port=<p>] [addr=<a>] [key=value ...]
//   serial <type> dev=<device path> [unit=<name>] [key=value ...]
//   http <type> addr=<127.x.y.z> [port=<n>] [unit=<name>] [key=value ...]
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "sim/chip.h"

namespace sim {

struct PinLine {
  int port = 0;
  int pin = 0;
  int level = 0;
};

struct ChipLine {
  Placement where;
  Params params;
  int line = 0;
};

// One serial or http line. A peer's own line has no unit; lines with
// unit=<name> describe a part behind it (a plug behind a Plugwise stick) and
// follow their peer's line.
struct PeerLine {
  std::string kind;  // "serial" or "http"
  std::string type;  // "lcd", "plugwise", "qm215", ...
  std::string dev;   // serial: the device path under the root ("/dev/ttyS2")
  std::string addr;  // http: the loopback address
  int port = 80;     // http: the TCP port
  std::string unit;
  Params params;  // every other key=value
  int line = 0;

  // "serial lcd dev=/dev/ttyS2" or "http qm215 addr=127.0.0.5 port=80": the
  // peer's identity, and the start of its lines in the state file.
  std::string key() const;
};

struct PeerEntry {
  PeerLine peer;
  std::vector<PeerLine> units;
};

// A line that cannot be used. `peer` tells which reader reports it.
struct BoardFileProblem {
  int line = 0;
  std::string what;
  bool peer = false;
};

struct BoardText {
  // Input pins the file names, in file order (a later line for the same pin wins).
  std::vector<PinLine> pins;
  std::vector<ChipLine> chips;
  std::vector<PeerEntry> peers;
  std::vector<BoardFileProblem> problems;
};

// Reads every line; bad lines land in `problems` and are left out.
BoardText parse_board_text(std::istream& in);

// The largest board file read; a larger one is refused whole.
constexpr long long kMaxBoardFileBytes = 1 << 20;

// What tells a changed board file from the one read last.
struct BoardFileStamp {
  long long size = -1;
  long long mtime_ns = -1;
  unsigned long long inode = 0;
};

// Reads and parses the board file at `path`. Only a regular file of at most
// kMaxBoardFileBytes is read: a device (/dev/zero), a FIFO or a directory is
// refused without waiting on it. False when the file cannot be used.
bool read_board_file(const std::string& path, BoardFileStamp& stamp, BoardText& text);

// "<file>:<line>: <what>; line ignored" on standard error.
void report_board_problem(const std::string& file, const BoardFileProblem& p);

// "127.0.0.5" -> true: a dotted address inside 127.0.0.0/8.
bool loopback_address(const std::string& text);

}  // namespace sim
