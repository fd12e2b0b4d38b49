#pragma once
// The simulated board: the PIO registers of controllers A..E, the input levels
// a board file gives, the chips it places, and one wire decoder per I2C bus.
// Installed as the GPIO backend (hw/backend.h), it receives every register
// store of the process; the decoders turn the resulting line edges into chip
// transactions.
//
// Board file (one item a line, '#' starts a comment):
//   pin PB27 1
//   chip <type> bus=<n> [group=<g>] [port=<p>] [addr=<a>] [key=value ...]
// Outputs (pin levels, chip outputs) are merged into "<board file>.state".
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hw/backend.h"
#include "hw/wiring.h"
#include "sim/chip.h"

namespace sim {

class Wire;

// "PB27" -> port 1, pin 27. False for anything else (letters A..E, pins 0..31).
bool parse_pin(std::string_view name, int& port, int& pin);
// port 1, pin 27 -> "PB27".
std::string pin_name(int port, int pin);

// Adds a chip type the board file may name beside the family tables of
// sensor_chips.cpp and module_chips.cpp: chips that only tests and benchmarks
// place. A name the tables know keeps its table entry.
using ChipFactory = std::unique_ptr<Chip> (*)(Board& board, const Placement& where);
void register_chip_type(std::string type, ChipFactory make);

// The buses of the board's wiring (hw/wiring.h), in its order.
constexpr std::array<int, hw::wiring::kBusCount> wired_buses() {
  std::array<int, hw::wiring::kBusCount> buses{};
  for (int i = 0; i < hw::wiring::kBusCount; ++i) buses[i] = hw::wiring::kBuses[i].bus;
  return buses;
}

class Board final : public hw::Backend {
 public:
  static constexpr int kPorts = 5;
  // The buses the wire decoders watch: 0, 1, 2 and the transmit-only 16..18.
  static constexpr std::array<int, hw::wiring::kBusCount> kBuses = wired_buses();

  // Reads the board file; problems with single lines go to standard error
  // naming file and line. A file that cannot be read leaves ok() false.
  explicit Board(std::string path);
  ~Board() override;  // flushes pending outputs into the state file
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }
  std::string state_path() const { return path_ + ".state"; }

  // --- The GPIO backend ---
  // One 32-bit store of `mask` to the register at `offset` of controller `port`.
  void store(std::uint8_t port, std::uint32_t offset, std::uint32_t mask) override;
  // A register load; PDSR gives the levels the pins see. Reading a pin that
  // is not a bus's read-back pin (a button, an interrupt line) is the moment
  // to notice a changed board file, so that read sees the new level; the
  // read-back pins, sampled for every bus bit, skip the check.
  std::uint32_t load(std::uint8_t port, std::uint32_t offset, std::uint32_t pins) override;
  void flush() override { flush_pending(); }

  // --- What chips use ---
  // Level a pin shows: the output latch of an output pin, else its input level.
  int pin_level(int port, int pin) const;
  bool is_output(int port, int pin) const;
  // Drives the level an input pin sees (an interrupt line raised by a chip).
  void set_input(int port, int pin, int level);
  // Another chip by type and place; addr < 0 matches any address index.
  Chip* find_chip(std::string_view type, int bus, int group, int port, int addr = -1);
  // Monotonic microseconds, for conversion times and timeouts.
  std::uint64_t micros() const;
  // The chip's outputs() changed; the state file is brought up to date soon.
  void outputs_changed(const Chip& chip);

  // --- Housekeeping (also for tests) ---
  // Re-reads the board file when its size, time or inode changed.
  void reload_if_changed();
  // Writes pending outputs into the state file now.
  void flush_state();
  // The same, but only when something is pending: cheap enough to call
  // before every sleep of a loop that drives outputs.
  void flush_pending() {
    if (dirty()) flush_state();
  }
  const std::vector<std::unique_ptr<Chip>>& chips() const { return chips_; }

  // Bus line levels as the wire sees them (1 = high), for tests and decoders.
  bool sda_line(int bus) const;
  bool scl_line(int bus) const;
  // Group and port the selector lines of bus 1 currently carry.
  int selected_group() const;
  int selected_port() const;

  // One chip line of the board file, waiting to be applied.
  struct Pending {
    Placement where;
    Params params;
    int line = 0;
  };

 private:
  friend class Wire;

  bool load_file();
  void apply_chips(std::vector<Pending>& wanted);
  void bus_lines_changed(int port, std::uint32_t changed);
  bool master_sda(int wiring) const;
  bool master_scl(int wiring) const;
  // A start condition on some bus: the cheap moment for the periodic checks.
  void transfer_starting();
  void housekeeping(bool check_file_now);
  void maybe_flush(std::uint64_t now_us);
  bool dirty() const;

  std::string path_;
  bool ok_ = false;
  bool write_failed_ = false;

  // Register model per controller.
  std::array<std::uint32_t, kPorts> output_enabled_{};
  std::array<std::uint32_t, kPorts> latch_{};
  std::array<std::uint32_t, kPorts> input_level_{};
  std::array<std::uint32_t, kPorts> chip_inputs_{};  // input pins a chip drives
  std::array<std::uint32_t, kPorts> pio_enabled_{};
  std::array<std::uint32_t, kPorts> filter_enabled_{};
  std::array<std::uint32_t, kPorts> irq_disabled_{};
  std::array<std::uint32_t, kPorts> multidrive_disabled_{};
  std::array<std::uint32_t, kPorts> pullup_disabled_{};
  std::array<std::uint32_t, kPorts> write_disabled_{};
  // Output pins changed since the last write of the state file.
  std::array<std::uint32_t, kPorts> pins_dirty_{};
  std::vector<const Chip*> chips_dirty_;

  std::vector<std::unique_ptr<Chip>> chips_;
  // One decoder per entry of kBuses, in that order.
  std::vector<std::unique_ptr<Wire>> wires_;

  // Board-file identity at the last read, and pacing of the checks.
  long long file_size_ = -1;
  long long file_mtime_ns_ = -1;
  unsigned long long file_inode_ = 0;
  std::uint64_t last_file_check_us_ = 0;
  std::uint64_t last_flush_us_ = 0;
  bool flushed_once_ = false;
};

// The simulated board behind the GPIO seam, or null when another backend
// (or none) is installed.
Board* installed_board();
// Puts `board` behind the GPIO seam in place of whatever was there (null:
// none). Tests use it to start afresh.
void install_board(std::unique_ptr<Board> board);

}  // namespace sim
