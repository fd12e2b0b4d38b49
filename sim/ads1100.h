#pragma once
// ADS1100 model. Configuration register: bit 7 ST/BSY, bit 4 SC (1 single
// conversion, 0 continuous), bits 3..2 DR (00 128 SPS 12 bit, 01 32 SPS
// 14 bit, 10 16 SPS 15 bit, 11 8 SPS 16 bit), bits 1..0 PGA (gain 1, 2, 4, 8);
// power-up 0x8C. A write sets the register; in single mode a 1 in ST/BSY
// starts a conversion that takes one data-rate period. A read returns the
// output register (high, low), then the configuration register, whose
// ST/BSY reads 1 while a single conversion runs (always 0 in continuous mode).
//
// The input, sampled when a conversion starts (continuously in continuous mode):
//   count=N            the output register exactly as given (any mode)
//   volts=V [vdd=5.0]  code = full scale x gain x V / VDD, clipped
// or one of eight inputs behind a multiplexer, mux=int|ext|gpio with
// count0..count7 or volts0..volts7:
//   int   the PCF8574 at address 2 on the same bus/group/port, bits 7..5
//   ext   the PCF8574 at address 5 on the same bus/group/port, bits 2..0
//   gpio  the output levels of PB20, PB21, PB22 as bits 0..2
// An expander that is not on the board counts as all ones (its power-up port).
// Knobs: busy=1 a started conversion never ends; conv_us=N conversion time.
#include <cstdint>

#include "sim/chip.h"

namespace sim {

class Ads1100 : public Chip {
 public:
  static constexpr int kInputs = 8;
  // One input's value: a raw output code, or volts.
  struct Input {
    bool raw = false;
    long count = 0;
    double volts = 0.0;
  };

  Ads1100(Board& board, Placement where);
  void configure(const Params& p) override;
  bool answers(std::uint8_t address7) const override;
  bool on_address(bool read) override;
  bool on_write(std::uint8_t byte) override;
  std::uint8_t on_read() override;

  std::uint8_t config() const { return config_; }
  // The multiplexer input selected right now (0 without a multiplexer).
  int selected_input();

 private:
  enum class Mux : std::uint8_t { none, internal, external, gpio };

  bool single() const { return (config_ & 0x10) != 0; }
  bool converting() const;
  std::uint16_t sample();
  void settle();
  std::uint64_t conversion_us() const;

  std::uint8_t config_ = 0x0C;  // power-up 0x8C; ST/BSY is not stored
  std::uint16_t output_ = 0;   // the output register
  std::uint16_t pending_ = 0;  // the result of the conversion in flight
  bool started_ = false;
  std::uint64_t done_at_ = 0;
  int read_index_ = 0;
  bool busy_read_ = false;

  Mux mux_ = Mux::none;
  Input inputs_[kInputs];
  double vdd_ = 5.0;
  long conv_us_ = -1;  // -1: one data-rate period
};

}  // namespace sim
