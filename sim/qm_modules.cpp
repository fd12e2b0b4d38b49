/*
 * Simulates two kinds of I2C slaves found on the plug-in modules. WordModule turns configured
 * values into up to three 16-bit words and sends them high byte first from the start of each read.
 * Max1237 keeps four input counts, takes written setup and configuration bytes, and rebuilds a
 * scan list from each configuration byte. Each two-byte read converts the next scanned input. The
 * constructor builds the scan list, so a read before any configuration write still finds an input.
 */
#include "sim/qm_modules.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sim {
namespace {

constexpr int kMax12 = 4095;
constexpr int kZero = 2047;  // both ranges read 0 at mid-scale

// Rounds to the nearest count and keeps the low 16 bits, so a negative value wraps: -1.5 at 10 per
// unit gives -15, sent as 0xFFF1.
std::uint16_t to_word(double value, double per_unit) {
  return static_cast<std::uint16_t>(std::lround(value * per_unit) & 0xFFFF);
}

}  // namespace

WordModule::WordModule(Board& board, Placement where, std::uint8_t address7, int words, double per_unit)
    : Chip(board, std::move(where)), address7_(address7), words_(words), per_unit_(per_unit) {}

void WordModule::configure(const Params& p) {
  Chip::configure(p);
  for (int i = 0; i < words_; ++i) {
    // A single-word module has plain keys; the three-word module numbers them.
    const std::string n = words_ == 1 ? "" : std::to_string(i);
    std::uint16_t w = to_word(p.number("value" + n, 0.0), per_unit_);
    // A word key, when present, replaces the scaled value for that word.
    if (p.has("word" + n)) w = static_cast<std::uint16_t>(p.integer("word" + n, 0, 0, 0xFFFF));
    word_[i] = w;
  }
}

bool WordModule::on_address(bool read) {
  // Each address restarts at word 0's high byte, so every read transaction sends the same
  // sequence.
  pos_ = 0;
  return read;  // a write address is not acknowledged: the module only talks
}

std::uint8_t WordModule::on_read() {
  // Even positions are high bytes: position 3 is the low byte of word 1.
  const int word = pos_ / 2;
  const bool high = pos_ % 2 == 0;
  ++pos_;
  // Reading past the last word, such as a single-word module's third byte, gives 0xFF.
  if (word >= words_) return 0xFF;
  return static_cast<std::uint8_t>(high ? word_[word] >> 8 : word_[word] & 0xFF);
}

Max1237::Max1237(Board& board, Placement where, bool high_range)
    : Chip(board, std::move(where)), high_range_(high_range) {
  build_scan();
}

// Example: -0.5 V gives (−50 + 50) / 2 = 0, so mid-scale 2047; 1.0 V gives 75, so 2122, which the
// formula maps back to 100 hundredths.
int Max1237::low_counts(double volts) {
  // hundredths = 2 x (raw - 2047) - 50
  return std::clamp(static_cast<int>(std::lround((volts * 100.0 + 50.0) / 2.0)) + kZero, 0, kMax12);
}

// Example: 10 V gives 1000 / 20 = 50, so 2097 counts.
int Max1237::high_counts(double volts) {
  // hundredths = 20 x (raw - 2047)
  return std::clamp(static_cast<int>(std::lround(volts * 100.0 / 20.0)) + kZero, 0, kMax12);
}

void Max1237::configure(const Params& p) {
  Chip::configure(p);
  ain_[0] = low_counts(p.number("low", -0.5));
  if (p.has("low_raw")) ain_[0] = static_cast<int>(p.integer("low_raw", 0, 0, kMax12));
  // Without the high range, AIN1 reads 0 unless high_raw is given.
  ain_[1] = high_range_ ? high_counts(p.number("high", 0.0)) : 0;
  if (p.has("high_raw")) ain_[1] = static_cast<int>(p.integer("high_raw", 0, 0, kMax12));
  ain_[2] = static_cast<int>(p.integer("ain2", 0, 0, kMax12));
  ain_[3] = static_cast<int>(p.integer("ain3", 0, 0, kMax12));
}

bool Max1237::on_address(bool read) {
  // Only a read address restarts the scan and the byte pairing; write addresses keep them and are
  // always acknowledged.
  if (read) {
    next_ = 0;
    low_byte_ = false;
  }
  return true;
}

bool Max1237::on_write(std::uint8_t byte) {
  if (byte & 0x80) {
    setup_ = byte;
  } else {
    config_ = byte;
    build_scan();
  }
  return true;
}

void Max1237::build_scan() {
  // CS sits in bits 1..4; for example configuration 0x07 gives CS 3, SCAN 00 and the scan 0, 1, 2,
  // 3.
  const int cs = (config_ >> 1) & 0x0F;
  const int last = std::min(cs, 3);  // CS beyond AIN3 selects AIN3 on a four-input part
  scan_.clear();
  switch ((config_ >> 5) & 3) {
    case 0:
      for (int i = 0; i <= last; ++i) scan_.push_back(i);
      break;
    case 1:
      scan_.assign(8, last);
      break;
    case 2:
      // With CS below 2 this range is empty, so the scan falls back to CS alone.
      for (int i = 2; i <= last; ++i) scan_.push_back(i);
      if (scan_.empty()) scan_.push_back(last);
      break;
    default:
      scan_.push_back(last);
      break;
  }
  // A new list may be shorter than the old one, so the scan restarts at its first entry.
  next_ = 0;
}

int Max1237::conversion(int input) const {
  if (config_ & 1) return ain_[input];
  // Differential pairs AIN0/AIN1 and AIN2/AIN3 (unipolar: negative reads 0).
  const int pair = input & ~1;
  // An odd input reads its pair the other way round: input 1 is AIN1 − AIN0, input 0 is AIN0 −
  // AIN1.
  const int diff = (input & 1) ? ain_[pair + 1] - ain_[pair] : ain_[pair] - ain_[pair + 1];
  return std::max(diff, 0);
}

std::uint8_t Max1237::on_read() {
  if (!low_byte_) {
    result_ = conversion(scan_[next_]);
    // Wraps around the list, so with the power-up scan {0} every pair of bytes converts AIN0
    // again.
    next_ = (next_ + 1) % scan_.size();
    low_byte_ = true;
    // result_ is at most 4095, so its top four bits fit below the four leading ones.
    return static_cast<std::uint8_t>(0xF0 | (result_ >> 8));
  }
  low_byte_ = false;
  return static_cast<std::uint8_t>(result_ & 0xFF);
}

}  // namespace sim
