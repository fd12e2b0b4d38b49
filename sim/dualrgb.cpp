#include "sim/dualrgb.h"

#include <cctype>
#include <string>

#include "sim/board.h"

namespace sim {
namespace {

constexpr int kIrqPort = 1;  // PB20
constexpr int kIrqPin = 20;
constexpr std::size_t kEarlierFrame = 8;
constexpr const char* kLevelNames[DualRgb::kLevels] = {"r0", "g0", "b0", "w0", "dim0",
                                                       "r1", "g1", "b1", "w1", "dim1"};

// The firmware's checksum, kept here apart from the driver's so a test of
// one checks the other: 42 + sum(byte[i] - i), low 8 bits.
std::uint8_t checksum(const std::uint8_t* bytes, std::size_t n) {
  std::uint8_t sum = 42;
  for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i] - i);
  return sum;
}

std::uint8_t byte_of(const Params& p, const std::string& key, std::uint8_t fallback) {
  return static_cast<std::uint8_t>(p.integer(key, fallback, 0, 255));
}

// An IR key as a number (65) or as the character itself (A).
std::uint8_t ir_key(const Params& p, std::uint8_t fallback) {
  const std::string text = p.text("ir");
  if (text.size() == 1 && !std::isdigit(static_cast<unsigned char>(text[0]))) {
    return static_cast<std::uint8_t>(text[0]);
  }
  return byte_of(p, "ir", fallback);
}

}  // namespace

DualRgb::DualRgb(Board& board, Placement where) : Chip(board, std::move(where)) { frame_.reserve(16); }

void DualRgb::configure(const Params& p) {
  Chip::configure(p);
  std::array<std::uint8_t, 6> pots{};
  for (std::size_t i = 0; i < pots.size(); ++i) pots[i] = byte_of(p, "pot" + std::to_string(i), 0);
  const std::uint8_t code = ir_key(p, 0);
  // A new key counts as a press unless the counter is given as well.
  const bool key_changed = configured_ ? code != ir_code_ : p.has("ir");
  const std::uint8_t count =
      p.has("ir_count") ? byte_of(p, "ir_count", 0) : static_cast<std::uint8_t>(ir_count_ + (key_changed ? 1 : 0));
  if (key_changed || count != ir_count_ || (configured_ && pots != pots_)) news_ = true;
  pots_ = pots;
  ir_code_ = code;
  ir_count_ = count;
  fw_major_ = byte_of(p, "fw_major", 1);
  fw_minor_ = byte_of(p, "fw_minor", 0);
  bad_checksum_ = p.integer("bad_checksum") != 0;
  irq_knob_ = p.integer("irq") != 0;
  configured_ = true;
  update_irq();
}

void DualRgb::update_irq() { board().set_input(kIrqPort, kIrqPin, irq_knob_ || news_ ? 1 : 0); }

bool DualRgb::on_address(bool read) {
  reading_ = read;
  frame_.clear();
  if (read) {
    out_ = answer();
    read_pos_ = 0;
  }
  return true;
}

bool DualRgb::on_write(std::uint8_t byte) {
  // The firmware's buffer holds one frame; further bytes are not taken.
  if (frame_.size() > kLevels) return false;
  frame_.push_back(byte);
  return true;
}

std::uint8_t DualRgb::on_read() { return read_pos_ < out_.size() ? out_[read_pos_++] : 0xFF; }

void DualRgb::on_stop() {
  if (reading_) {
    // Read to the checksum: the news has been delivered.
    if (read_pos_ >= out_.size() && news_) {
      news_ = false;
      update_irq();
    }
    reading_ = false;
    return;
  }
  if (frame_.empty()) return;
  if (frame_.size() == kLevels + 1 && checksum(frame_.data(), kLevels) == frame_[kLevels]) {
    for (std::size_t i = 0; i < kLevels; ++i) levels_[i] = frame_[i];
    form_ = "checksum";
    ++frames_;
  } else if (frame_.size() == kEarlierFrame) {
    // r0 g0 b0 r1 g1 b1 dim0 dim1 into wire positions 0 1 2 5 6 7 4 9.
    constexpr std::size_t kTo[kEarlierFrame] = {0, 1, 2, 5, 6, 7, 4, 9};
    for (std::size_t i = 0; i < kEarlierFrame; ++i) levels_[kTo[i]] = frame_[i];
    form_ = "earlier";
    ++frames_;
  } else {
    ++rejected_;
  }
  frame_.clear();
  board().outputs_changed(*this);
}

std::array<std::uint8_t, DualRgb::kAnswer + 1> DualRgb::answer() const {
  std::array<std::uint8_t, kAnswer + 1> a{};
  for (std::size_t i = 0; i < pots_.size(); ++i) a[i] = pots_[i];
  // Present levels in the order r0 g0 b0 w0 r1 g1 b1 w1: no dim bytes.
  constexpr std::size_t kFrom[8] = {0, 1, 2, 3, 5, 6, 7, 8};
  for (std::size_t i = 0; i < 8; ++i) a[6 + i] = levels_[kFrom[i]];
  a[14] = ir_code_;
  a[15] = ir_count_;
  a[16] = fw_major_;
  a[17] = fw_minor_;
  a[kAnswer] = static_cast<std::uint8_t>(checksum(a.data(), kAnswer) + (bad_checksum_ ? 1 : 0));
  return a;
}

void DualRgb::outputs(std::vector<std::pair<std::string, std::string>>& out) const {
  if (frames_ == 0 && rejected_ == 0) return;
  for (std::size_t i = 0; i < kLevels; ++i) out.emplace_back(kLevelNames[i], std::to_string(levels_[i]));
  out.emplace_back("frame", form_);
  out.emplace_back("frames", std::to_string(frames_));
  out.emplace_back("rejected", std::to_string(rejected_));
}

}  // namespace sim
