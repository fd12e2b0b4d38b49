#include "sim/pcf8574.h"

#include <cstdio>

#include "sim/board.h"

namespace sim {
namespace {

// Seven-segment patterns (bit 0 = segment a ... bit 6 = g) of the display
// digits on the transmit-only buses, so the state file shows the digit too.
constexpr std::uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7C, 0x07, 0x7F, 0x6F};

bool transmit_only(int bus) { return bus >= 16 && bus <= 18; }

std::string hex_byte(std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

}  // namespace

Pcf8574::Pcf8574(Board& board, Placement where, std::uint8_t base7) : Chip(board, std::move(where)), base7_(base7) {}

void Pcf8574::configure(const Params& p) {
  Chip::configure(p);
  inputs_ = static_cast<std::uint8_t>(p.integer("in", 0xFF, 0, 255));
}

bool Pcf8574::answers(std::uint8_t address7) const { return address7 == base7_ + (where().addr & 7); }

bool Pcf8574::on_write(std::uint8_t byte) {
  // The port changes with every data byte, not only at the stop.
  if (!written_ || byte != latch_) {
    latch_ = byte;
    written_ = true;
    board().outputs_changed(*this);
  }
  return true;
}

std::uint8_t Pcf8574::on_read() { return pins(); }

void Pcf8574::outputs(std::vector<std::pair<std::string, std::string>>& out) const {
  if (!written_) return;
  out.emplace_back("out", hex_byte(latch_));
  if (!transmit_only(where().bus)) return;
  std::string digit = "-";
  for (int d = 0; d < 10; ++d) {
    if (kSegments[d] == latch_) digit = std::to_string(d);
  }
  out.emplace_back("digit", digit);
}

int expander_output(Board& board, const char* type, int bus, int group, int port, int addr) {
  auto* chip = dynamic_cast<Pcf8574*>(board.find_chip(type, bus, group, port, addr));
  return chip == nullptr ? -1 : chip->latch();
}

}  // namespace sim
