// The PIO register model of the simulated board and the bus lines it feeds to
// the wire decoders. Every register store of a bit-banged bus lands here, so
// the path from store() to Wire::lines() stays free of allocation and I/O.
#include "sim/board.h"

#include <ctime>

#include "hw/pio.h"
#include "hw/wiring.h"
#include "sim/wire.h"

namespace sim {
namespace {

using hw::wiring::BusPins;
namespace pio_reg = hw::pio_reg;

// Board::kBuses, the wire decoders and this table share one order.
constexpr int kWirings = hw::wiring::kBusCount;
constexpr const BusPins* kWiring = hw::wiring::kBuses;

constexpr std::uint32_t bit(int pin) { return 1u << pin; }

// Pins whose edges feed a decoder, per controller.
constexpr std::array<std::uint32_t, Board::kPorts> wired_pins() {
  std::array<std::uint32_t, Board::kPorts> m{};
  for (const BusPins& w : hw::wiring::kBuses) {
    m[w.sda.port] |= bit(w.sda.pin);
    m[w.scl.port] |= bit(w.scl.pin);
  }
  return m;
}
constexpr auto kWired = wired_pins();

// The data, clock and read-back pins of the buses that can read (0..2)
// toggle thousands of times a second; they are not outputs anyone wants
// recorded. The display buses' pins are recorded like any output.
constexpr std::array<std::uint32_t, Board::kPorts> quiet_pins() {
  std::array<std::uint32_t, Board::kPorts> m{};
  for (const BusPins& w : hw::wiring::kBuses) {
    if (!w.readable) continue;
    m[w.sda.port] |= bit(w.sda.pin);
    m[w.scl.port] |= bit(w.scl.pin);
    m[w.read_back.port] |= bit(w.read_back.pin);
  }
  return m;
}
constexpr auto kBusPins = quiet_pins();

// Per controller, the buses with a pin on it and those pins: a store looks
// at the buses whose pins it moved, not at all six.
struct PortBuses {
  int count = 0;
  std::array<int, kWirings> wiring{};
  std::array<std::uint32_t, kWirings> pins{};
};
constexpr std::array<PortBuses, Board::kPorts> port_buses() {
  std::array<PortBuses, Board::kPorts> m{};
  for (int w = 0; w < kWirings; ++w) {
    const BusPins& b = hw::wiring::kBuses[w];
    for (int port = 0; port < Board::kPorts; ++port) {
      std::uint32_t pins = 0;
      if (b.sda.port == port) pins |= bit(b.sda.pin);
      if (b.scl.port == port) pins |= bit(b.scl.pin);
      if (pins == 0) continue;
      PortBuses& p = m[port];
      p.wiring[p.count] = w;
      p.pins[p.count] = pins;
      ++p.count;
    }
  }
  return m;
}
constexpr auto kPortBuses = port_buses();

// The read-back pins, per controller.
constexpr std::array<std::uint32_t, Board::kPorts> read_back_pins() {
  std::array<std::uint32_t, Board::kPorts> m{};
  for (const BusPins& w : hw::wiring::kBuses) {
    if (w.readable) m[w.read_back.port] |= bit(w.read_back.pin);
  }
  return m;
}
constexpr auto kReadBack = read_back_pins();

}  // namespace

bool parse_pin(std::string_view name, int& port, int& pin) {
  if (name.size() < 3 || name.size() > 4 || name[0] != 'P' || name[1] < 'A' || name[1] > 'E') return false;
  int n = 0;
  for (char c : name.substr(2)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > 31) return false;
  port = name[1] - 'A';
  pin = n;
  return true;
}

std::string pin_name(int port, int pin) {
  std::string s = "P";
  s += static_cast<char>('A' + port);
  s += std::to_string(pin);
  return s;
}

Board::Board(std::string path) : path_(std::move(path)) {
  for (int bus : kBuses) wires_.push_back(std::make_unique<Wire>(*this, bus));
  ok_ = load_file();
  last_file_check_us_ = micros();
}

Board::~Board() { flush_pending(); }

std::uint64_t Board::micros() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

void Board::store(std::uint8_t port, std::uint32_t offset, std::uint32_t mask) {
  if (port >= kPorts) return;
  const std::uint32_t oe = output_enabled_[port];
  const std::uint32_t latch = latch_[port];
  switch (offset) {
    // Configuration bits: recorded, nothing on the wires moves.
    case pio_reg::PER: pio_enabled_[port] |= mask; return;
    case pio_reg::IFER: filter_enabled_[port] |= mask; return;
    case pio_reg::IDR: irq_disabled_[port] |= mask; return;
    case pio_reg::MDDR: multidrive_disabled_[port] |= mask; return;
    case pio_reg::PUDR: pullup_disabled_[port] |= mask; return;
    case pio_reg::OWDR: write_disabled_[port] |= mask; return;
    case pio_reg::OER: output_enabled_[port] = oe | mask; break;
    case pio_reg::ODR: output_enabled_[port] = oe & ~mask; break;
    case pio_reg::SODR: latch_[port] = latch | mask; break;
    case pio_reg::CODR: latch_[port] = latch & ~mask; break;
    default: return;  // read-only or unmodelled register: the store is lost
  }
  const std::uint32_t now_oe = output_enabled_[port];
  const std::uint32_t changed = (oe ^ now_oe) | (latch ^ latch_[port]);
  if (changed == 0) return;
  if ((changed & kWired[port]) != 0) bus_lines_changed(port, changed);
  // An output counts as changed when it becomes an output or its level moves.
  std::uint32_t outputs = ((now_oe & ~oe) | ((latch ^ latch_[port]) & now_oe)) & ~kBusPins[port];
  if (outputs != 0) {
    pins_dirty_[port] |= outputs;
    housekeeping(false);
  }
}

std::uint32_t Board::load(std::uint8_t port, std::uint32_t offset, std::uint32_t pins) {
  if (port >= kPorts) return 0;
  switch (offset) {
    case pio_reg::PDSR: {
      const std::uint32_t read_back = kReadBack[port] & pins;
      if ((pins & ~read_back) != 0) housekeeping(true);
      std::uint32_t v = (output_enabled_[port] & latch_[port]) | (~output_enabled_[port] & input_level_[port]);
      if (read_back == 0) return v;
      // A read-back pin shows its bus's data line, whoever drives it.
      for (int w = 0; w < kWirings; ++w) {
        const BusPins& b = kWiring[w];
        if (!b.readable || b.read_back.port != port || (read_back & bit(b.read_back.pin)) == 0) continue;
        const Wire& wire = *wires_[w];
        v &= ~bit(b.read_back.pin);
        if (wire.master_sda() && !wire.pulls_low()) v |= bit(b.read_back.pin);
      }
      return v;
    }
    case pio_reg::PSR: return pio_enabled_[port];
    case pio_reg::OSR: return output_enabled_[port];
    case pio_reg::ODSR: return latch_[port];
    default: return 0;
  }
}

int Board::pin_level(int port, int pin) const {
  if (port < 0 || port >= kPorts || pin < 0 || pin > 31) return 0;
  std::uint32_t b = bit(pin);
  std::uint32_t v = (output_enabled_[port] & b) != 0 ? latch_[port] : input_level_[port];
  return (v & b) != 0 ? 1 : 0;
}

bool Board::is_output(int port, int pin) const {
  if (port < 0 || port >= kPorts || pin < 0 || pin > 31) return false;
  return (output_enabled_[port] & bit(pin)) != 0;
}

void Board::set_input(int port, int pin, int level) {
  if (port < 0 || port >= kPorts || pin < 0 || pin > 31) return;
  chip_inputs_[port] |= bit(pin);
  if (level != 0) {
    input_level_[port] |= bit(pin);
  } else {
    input_level_[port] &= ~bit(pin);
  }
}

Chip* Board::find_chip(std::string_view type, int bus, int group, int port, int addr) {
  for (auto& c : chips_) {
    const Placement& p = c->where();
    if (p.type == type && p.bus == bus && p.group == group && p.port == port && (addr < 0 || p.addr == addr)) {
      return c.get();
    }
  }
  return nullptr;
}

bool Board::master_sda(int w) const {
  const BusPins& b = kWiring[w];
  bool driven = is_output(b.sda.port, b.sda.pin);
  bool high = (latch_[b.sda.port] & bit(b.sda.pin)) != 0;
  // Released, the pull-up holds the line high.
  if (b.inverted) return !(driven && high);
  return !driven || high;
}

bool Board::master_scl(int w) const {
  const BusPins& b = kWiring[w];
  bool driven = is_output(b.scl.port, b.scl.pin);
  bool high = (latch_[b.scl.port] & bit(b.scl.pin)) != 0;
  if (b.inverted) return !(driven && high);
  return !driven || high;
}

// Only the buses one of whose two pins changed are looked at: a store on
// port B must not cost the four buses wired there.
void Board::bus_lines_changed(int port, std::uint32_t changed) {
  const PortBuses& buses = kPortBuses[port];
  for (int i = 0; i < buses.count; ++i) {
    if ((changed & buses.pins[i]) == 0) continue;
    const int w = buses.wiring[i];
    bool sda = master_sda(w);
    bool scl = master_scl(w);
    Wire& wire = *wires_[w];
    if (sda != wire.master_sda() || scl != wire.master_scl()) wire.lines(sda, scl);
  }
}

bool Board::sda_line(int bus) const {
  for (int w = 0; w < kWirings; ++w) {
    if (kBuses[w] == bus) return wires_[w]->master_sda() && !wires_[w]->pulls_low();
  }
  return true;
}

bool Board::scl_line(int bus) const {
  for (int w = 0; w < kWirings; ++w) {
    if (kBuses[w] == bus) return wires_[w]->master_scl();
  }
  return true;
}

int Board::selected_group() const {
  int g = 0;
  for (int i = 0; i < 3; ++i) g |= pin_level(hw::wiring::kGroupLines[i].port, hw::wiring::kGroupLines[i].pin) << i;
  return g;
}

int Board::selected_port() const {
  int p = 0;
  for (int i = 0; i < 3; ++i) p |= pin_level(hw::wiring::kPortLines[i].port, hw::wiring::kPortLines[i].pin) << i;
  return p;
}

void Board::outputs_changed(const Chip& chip) {
  for (const Chip* c : chips_dirty_) {
    if (c == &chip) return;
  }
  chips_dirty_.push_back(&chip);
  // Called from inside a chip's transfer: write, but never re-read the board
  // file here, which could remove the very chip that is talking.
  maybe_flush(micros());
}

bool Board::dirty() const {
  if (!chips_dirty_.empty()) return true;
  for (std::uint32_t m : pins_dirty_) {
    if (m != 0) return true;
  }
  return false;
}

void Board::transfer_starting() { housekeeping(false); }

// The board file is looked at no more than every 2 ms from the bus path, and
// pending outputs are written at once after a quiet spell, else at most every
// 20 ms, so a busy bus never waits on a file. What is still pending when a
// process goes to sleep is written by flush_pending (hw::gpio_flush_outputs)
// and when the board goes away.
void Board::housekeeping(bool check_file_now) {
  constexpr std::uint64_t kFileCheckUs = 2000;
  std::uint64_t now = micros();
  if (check_file_now || now - last_file_check_us_ >= kFileCheckUs) {
    last_file_check_us_ = now;
    reload_if_changed();
  }
  maybe_flush(now);
}

void Board::maybe_flush(std::uint64_t now) {
  constexpr std::uint64_t kFlushUs = 20000;
  if (dirty() && (!flushed_once_ || now - last_flush_us_ >= kFlushUs)) flush_state();
}

Board* installed_board() { return dynamic_cast<Board*>(hw::gpio_backend()); }

void install_board(std::unique_ptr<Board> board) { hw::gpio_install(std::move(board)); }

}  // namespace sim
