#pragma once
// Models of the plug-in modules that answer with ready-made values, and of
// the MAX1237 converter on the voltage modules.
#include <array>
#include <cstdint>
#include <vector>

#include "sim/chip.h"

namespace sim {

// QM222 (0x1C, one word in tenths), QM214 (0x1B, one word in hundredths) and
// QM219 (0x1A, three words in hundredths). The module firmware sends its
// words high byte first from the start of every read, whatever the master
// acknowledges; bytes beyond them read 0xFF. Keys: value=<unit> or word=<raw> (QM219: value0..2 / word0..2).
class WordModule : public Chip {
 public:
  WordModule(Board& board, Placement where, std::uint8_t address7, int words, double per_unit);

  void configure(const Params& p) override;
  bool answers(std::uint8_t address7) const override { return address7 == address7_; }
  bool on_address(bool read) override;
  bool on_write(std::uint8_t) override { return false; }  // nothing to write to
  std::uint8_t on_read() override;
  // The modules' firmware ignores the master's acknowledge bit.
  bool sends_after_nack() const override { return true; }

 private:
  std::uint8_t address7_;
  int words_;
  double per_unit_;  // raw counts per unit: 10 (tenths) or 100 (hundredths)
  std::array<std::uint16_t, 3> word_{};
  int pos_ = 0;
};

// MAX1237 (0x34) as fitted on QM208 (AIN0 low range, AIN1 high range) and
// QM207 (low range only). From the data sheet: a written byte with bit 7 set
// is the setup byte, otherwise the configuration byte
//   0 SCAN1 SCAN0 CS3 CS2 CS1 CS0 SGL
// (SCAN 00 AIN0..CS, 01 CS eight times, 10 AIN2..CS, 11 CS once). A read
// returns each conversion as two bytes, the first with four leading ones:
//   1 1 1 1 D11 D10 D9 D8 | D7 .. D0
// Keys: low=<volts> high=<volts> (the modules' scaling), or low_raw= /
// high_raw= / ain2= / ain3= counts 0..4095.
class Max1237 : public Chip {
 public:
  Max1237(Board& board, Placement where, bool high_range);

  void configure(const Params& p) override;
  bool answers(std::uint8_t address7) const override { return address7 == 0x34; }
  bool on_address(bool read) override;
  bool on_write(std::uint8_t byte) override;
  std::uint8_t on_read() override;

  // The modules' scaling, inverted: volts -> counts (clamped to 12 bits).
  static int low_counts(double volts);
  static int high_counts(double volts);

 private:
  void build_scan();
  int conversion(int input) const;

  bool high_range_;
  std::array<int, 4> ain_{};
  std::uint8_t setup_ = 0x82;   // power-up: internal clock, unipolar
  std::uint8_t config_ = 0x01;  // power-up: SCAN 00, CS 0, single-ended
  std::vector<int> scan_;
  std::size_t next_ = 0;
  bool low_byte_ = false;
  int result_ = 0;
};

}  // namespace sim
