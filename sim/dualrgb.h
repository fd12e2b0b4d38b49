#pragma once
// The dual-RGB controller (ATMEGA8 firmware at 0x1A on the internal bus).
#include <array>
#include <cstdint>
#include <vector>

#include "sim/chip.h"

namespace sim {

// What the firmware does, as the drivers see it:
//  - write 0x34 then r0 g0 b0 w0 dim0 r1 g1 b1 w1 dim1 and a checksum
//    42 + sum(byte[i] - i): at the stop a frame with a matching checksum
//    becomes the present levels; any other frame is counted and dropped.
//    The bench tool's short frame (r0 g0 b0 r1 g1 b1 dim0 dim1, eight bytes,
//    no checksum; "earlier" in the state file) is taken too, leaving the
//    white levels as they are.
//  - read 0x35: pot0..pot5, the present r0..w1, IR code, IR counter, firmware
//    major and minor, then the checksum over those 18 bytes.
//  - IRQ line PB20 high while it has news (a new IR key or potentiometer
//    value from the board file) until the next complete read, and while the
//    board file says irq=1.
class DualRgb : public Chip {
 public:
  static constexpr std::size_t kLevels = 10;  // wire order: r0 g0 b0 w0 dim0 r1 g1 b1 w1 dim1
  static constexpr std::size_t kAnswer = 18;

  DualRgb(Board& board, Placement where);

  void configure(const Params& p) override;
  bool answers(std::uint8_t address7) const override { return address7 == 0x1A; }
  bool on_address(bool read) override;
  bool on_write(std::uint8_t byte) override;
  std::uint8_t on_read() override;
  void on_stop() override;
  void outputs(std::vector<std::pair<std::string, std::string>>& out) const override;

  const std::array<std::uint8_t, kLevels>& levels() const { return levels_; }

 private:
  std::array<std::uint8_t, kAnswer + 1> answer() const;
  void update_irq();

  std::array<std::uint8_t, kLevels> levels_{};
  std::array<std::uint8_t, 6> pots_{};
  std::uint8_t ir_code_ = 0;
  std::uint8_t ir_count_ = 0;
  std::uint8_t fw_major_ = 1;
  std::uint8_t fw_minor_ = 0;
  bool bad_checksum_ = false;  // fault knob: answers with a wrong checksum
  bool irq_knob_ = false;
  bool news_ = false;
  bool configured_ = false;

  bool reading_ = false;
  std::vector<std::uint8_t> frame_;
  std::array<std::uint8_t, kAnswer + 1> out_{};
  std::size_t read_pos_ = 0;

  long frames_ = 0;    // frames taken
  long rejected_ = 0;  // frames dropped (length or checksum)
  const char* form_ = "-";
};

}  // namespace sim
