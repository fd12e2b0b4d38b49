/*
 * Models the ADS1100 converter on the simulated bus. configure reads the inputs and knobs, and
 * sample turns the selected input into a code. In single mode a starting write keeps the code in
 * pending_ with a deadline in done_at_. settle moves it into output_ once the board clock has
 * passed that deadline, and on_address calls settle so a read sees it. In continuous mode every
 * read address takes a fresh sample.
 */
#include "sim/ads1100.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "sim/board.h"
#include "sim/pcf8574.h"

namespace sim {
namespace {

constexpr std::uint8_t kBusy = 0x80;
constexpr std::uint8_t kSingle = 0x10;

// Per data rate DR: samples per second and the most negative code.
constexpr int kRate[4] = {128, 32, 16, 8};
constexpr long kMinCode[4] = {-2048, -8192, -16384, -32768};

// A given count wins and marks the input raw, so any volts beside it are ignored; sample masks the
// count to 16 bits, so -1 and 0xFFFF give the same word.
Ads1100::Input input_from(const Params& p, const std::string& suffix) {
  Ads1100::Input in;
  if (p.has("count" + suffix)) {
    in.raw = true;
    in.count = p.integer("count" + suffix, 0, -32768, 0xFFFF);  // signed, or the 16-bit word
  } else {
    in.volts = p.number("volts" + suffix);
  }
  return in;
}

}  // namespace

Ads1100::Ads1100(Board& board, Placement where) : Chip(board, std::move(where)) {}

void Ads1100::configure(const Params& p) {
  Chip::configure(p);
  std::string mux = p.text("mux");
  // Any other text, or none, means no multiplexer, and only input 0 is configured and read.
  mux_ = mux == "int" ? Mux::internal : mux == "ext" ? Mux::external : mux == "gpio" ? Mux::gpio : Mux::none;
  if (mux_ == Mux::none) {
    inputs_[0] = input_from(p, "");
  } else {
    for (int i = 0; i < kInputs; ++i) inputs_[i] = input_from(p, std::to_string(i));
  }
  vdd_ = p.number("vdd", 5.0, 0.0, 100.0);
  // A VDD of 0, which the range allows, would divide by zero in sample, so it falls back to 5 V.
  if (vdd_ <= 0.0) vdd_ = 5.0;
  conv_us_ = p.integer("conv_us", -1);
}

bool Ads1100::answers(std::uint8_t address7) const { return address7 == 0x48 + (where().addr & 7); }

bool Ads1100::on_address(bool read) {
  read_index_ = 0;
  if (!read) return true;
  if (single()) {
    settle();
    // One transfer shows one state: result bytes and ST/BSY agree.
    busy_read_ = converting();
  } else {
    busy_read_ = false;
    output_ = sample();
  }
  return true;
}

bool Ads1100::on_write(std::uint8_t byte) {
  // A write while a conversion runs starts nothing, but its DR and PGA bits still take effect.
  bool start = (byte & kSingle) && (byte & kBusy) && !converting();
  // Bits 6..5 are reserved and read as 0; ST/BSY is not stored.
  config_ = static_cast<std::uint8_t>(byte & 0x1F);
  if (start) {
    // settle first, so a finished earlier result reaches output_ before pending_ is overwritten.
    // Example: 0x9C selects DR 11, which takes 1000000 / 8 = 125000 us.
    settle();
    pending_ = sample();
    started_ = true;
    done_at_ = board().micros() + conversion_us();
  }
  return true;
}

std::uint8_t Ads1100::on_read() {
  int i = read_index_++;
  if (i == 0) return static_cast<std::uint8_t>(output_ >> 8);
  if (i == 1) return static_cast<std::uint8_t>(output_);
  // The configuration byte, again for every further byte.
  return static_cast<std::uint8_t>(config_ | (busy_read_ ? kBusy : 0));
}

bool Ads1100::converting() const {
  if (!single() || !started_) return false;
  return faults().busy || board().micros() < done_at_;
}

void Ads1100::settle() {
  // The output register keeps the last result until a conversion ends.
  if (started_ && !converting()) {
    output_ = pending_;
    started_ = false;
  }
}

std::uint64_t Ads1100::conversion_us() const {
  if (conv_us_ >= 0) return static_cast<std::uint64_t>(conv_us_);
  return 1000000u / kRate[(config_ >> 2) & 3];
}

int Ads1100::selected_input() {
  Board& b = board();
  const Placement& w = where();
  switch (mux_) {
    case Mux::internal: {
      int latch = expander_output(b, "pcf8574", w.bus, w.group, w.port, 2);
      // An absent expander reads as 0xFF, which selects input 7.
      return ((latch < 0 ? 0xFF : latch) >> 5) & 7;
    }
    case Mux::external: {
      int latch = expander_output(b, "pcf8574", w.bus, w.group, w.port, 5);
      return (latch < 0 ? 0xFF : latch) & 7;
    }
    case Mux::gpio:
      return b.pin_level(1, 20) | b.pin_level(1, 21) << 1 | b.pin_level(1, 22) << 2;
    case Mux::none:
      break;
  }
  return 0;
}

std::uint16_t Ads1100::sample() {
  const Input& in = inputs_[selected_input()];
  if (in.raw) return static_cast<std::uint16_t>(in.count & 0xFFFF);
  int dr = (config_ >> 2) & 3;
  int gain = 1 << (config_ & 3);
  long full = -kMinCode[dr];
  // Example: at DR 11 and gain 1, 2.5 V at a VDD of 5 V gives 32768 x 2.5 / 5 = 16384. At DR 00
  // the clamp keeps codes within -2048..2047.
  long code = std::lround(static_cast<double>(full) * gain * in.volts / vdd_);
  code = std::clamp(code, kMinCode[dr], full - 1);
  return static_cast<std::uint16_t>(code & 0xFFFF);
}

}  // namespace sim
