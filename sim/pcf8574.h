#pragma once
// PCF8574 / PCF8574A port expander models, public so that chips whose input
// an expander selects (the analog multiplexer in front of an ADS1100) can
// ask for the expander's output byte.
#include <cstdint>

#include "sim/chip.h"

namespace sim {

// Data sheet behaviour: quasi-bidirectional port. Every byte written sets the
// output latch (power-up 0xFF); a read returns each pin's level, i.e. the
// latch ANDed with what the outside world drives (`in=`, default 0xFF), since
// a latched 1 is only a weak pull-up that an input pulls low.
class Pcf8574 : public Chip {
 public:
  // base7 is 0x20 for the PCF8574 and 0x38 for the PCF8574A.
  Pcf8574(Board& board, Placement where, std::uint8_t base7);

  void configure(const Params& p) override;
  bool answers(std::uint8_t address7) const override;
  bool on_write(std::uint8_t byte) override;
  std::uint8_t on_read() override;
  void outputs(std::vector<std::pair<std::string, std::string>>& out) const override;

  std::uint8_t latch() const { return latch_; }
  std::uint8_t pins() const { return static_cast<std::uint8_t>(latch_ & inputs_); }

 private:
  std::uint8_t base7_;
  std::uint8_t latch_ = 0xFF;
  std::uint8_t inputs_ = 0xFF;
  bool written_ = false;
};

// The output latch of the expander of `type` ("pcf8574" or "pcf8574a") at
// this bus, group, port and address index; -1 when the board has none there.
int expander_output(Board& board, const char* type, int bus, int group, int port, int addr);

}  // namespace sim
