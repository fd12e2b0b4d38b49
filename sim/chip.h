#pragma once
// A simulated chip on the simulated board. The board's wire decoder turns the
// drivers' SDA/SCL edges into start, address, bytes, acknowledges and stop and
// hands them to the chip placed at (bus, group, port) whose address matches.
// Chips with a protocol of their own (SHT71) see the raw line levels instead.
//
// Each chip type lives in sim/<type>.cpp beside its driver in hw/, is written
// from the data sheet, and is created from a board-file line
//   chip <type> bus=<n> [group=<g>] [port=<p>] [addr=<a>] [key=value ...]
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class Board;

// The key=value settings of one chip line (engineering values, raw bytes,
// fault knobs), with typed lookups. Numbers accept decimal and 0x hex.
//
// Every numeric lookup has a range, kLimit either way unless the chip names a
// narrower one (a register byte is 0..255). A value outside it, or one that
// is not a number, gives the fallback and is kept as the line's problem; the
// board then leaves the chip out ("<key>=<value>: value out of range"), so no
// chip computes with a value it was not built for.
class Params {
 public:
  static constexpr long kLimit = 1000000;

  Params() = default;
  explicit Params(std::map<std::string, std::string> kv) : kv_(std::move(kv)) {}
  bool has(const std::string& key) const { return kv_.count(key) != 0; }
  std::string text(const std::string& key, const std::string& fallback = "") const;
  long integer(const std::string& key, long fallback = 0, long lo = -kLimit, long hi = kLimit) const;
  double number(const std::string& key, double fallback = 0.0, double lo = -kLimit, double hi = kLimit) const;
  const std::map<std::string, std::string>& all() const { return kv_; }

  // The first value a lookup refused, "" when none was.
  const std::string& problem() const { return problem_; }

 private:
  void refuse(const std::string& key, const std::string& value, const char* why) const;

  std::map<std::string, std::string> kv_;
  mutable std::string problem_;
};

// Where a chip sits: bus, and on bus 1 the group and port of the selector.
// addr is the 3-bit index of chips with address pins (0 for the others).
struct Placement {
  std::string type;
  int bus = 0;
  int group = 0;
  int port = 0;
  int addr = 0;
};

// The fault knobs every chip understands; the decoder applies the first three.
struct Faults {
  bool absent = false;     // never acknowledges its address
  bool nack_data = false;  // acknowledges the address but no data byte
  bool ff = false;         // every byte it sends reads 0xFF
  bool busy = false;       // a converter that never finishes (chip-specific)
};

class Chip {
 public:
  Chip(Board& board, Placement where) : board_(board), where_(std::move(where)) {}
  virtual ~Chip() = default;
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  const Placement& where() const { return where_; }
  const Faults& faults() const { return faults_; }

  // Applies the settings of the chip's board-file line; called when the chip
  // is created and again whenever the board file changes. The base part
  // reads the fault knobs; chips call it from their override.
  virtual void configure(const Params& p);

  // True when the chip answers this 7-bit address.
  virtual bool answers(std::uint8_t address7) const = 0;
  // Addressed after a start (read = R/W bit); returns whether it acknowledges.
  virtual bool on_address(bool read) { (void)read; return true; }
  // A byte written by the master; returns whether it acknowledges.
  virtual bool on_write(std::uint8_t byte) = 0;
  // The next byte the master clocks in.
  virtual std::uint8_t on_read() = 0;
  // The master's acknowledge (true) or not (false) after a byte read.
  virtual void on_master_ack(bool ack) { (void)ack; }
  // Firmware that goes on sending after the master's NACK (the ATTINY
  // modules are read with a NACK after every second byte); a data-sheet
  // slave releases the line instead.
  virtual bool sends_after_nack() const { return false; }
  // Stop condition, or a repeated start, ends the transfer.
  virtual void on_stop() {}

  // Chips with their own wire protocol (SHT71): the decoder hands them every
  // change of the bus lines instead of decoded bytes and ANDs pulls_sda_low()
  // into the data line.
  virtual bool raw_wire() const { return false; }
  virtual void on_lines(bool sda, bool scl) { (void)sda; (void)scl; }
  virtual bool pulls_sda_low() const { return false; }

  // Outputs to record in the state file, as (name, value) pairs; the board
  // prefixes each name with the chip's type and place.
  virtual void outputs(std::vector<std::pair<std::string, std::string>>& out) const { (void)out; }

 protected:
  Board& board() { return board_; }
  const Board& board() const { return board_; }

 private:
  Board& board_;
  Placement where_;
  Faults faults_;
};

// Chip factories. Each family file registers its types in one of these
// tables (sim/sensor_chips.cpp, sim/module_chips.cpp); the board looks a
// board-file type up in both. Null for an unknown type.
std::unique_ptr<Chip> make_sensor_chip(Board& board, const Placement& where);
std::unique_ptr<Chip> make_module_chip(Board& board, const Placement& where);

}  // namespace sim
