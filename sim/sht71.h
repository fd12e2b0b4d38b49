#pragma once
// SHT71 model, speaking its own two-wire protocol on the raw lines:
//  - transmission start: DATA falls while SCK is high, SCK pulses low and
//    high again, DATA rises while SCK is high;
//  - a command byte: three address bits 000 and five command bits, sampled on
//    rising SCK; the sensor acknowledges a command it knows by pulling DATA
//    low from the eighth falling SCK to the ninth;
//  - 0x03 temperature, 0x05 humidity: after the ninth clock the measurement
//    runs; the sensor signals the end by pulling DATA low (the first bit of
//    a 12/14-bit result is 0) and then shifts out MSB, LSB and CRC, each bit
//    put on DATA after a falling SCK; the master acknowledges each byte it
//    wants more after; without that acknowledge the sensor goes idle;
//  - 0x07 read status (status byte, CRC), 0x06 write status (one more byte,
//    acknowledged), 0x1E soft reset.
// The CRC is CRC-8 x^8+x^5+x^4+1 over command and data bytes, started from
// the reversed low nibble of the status register and sent bit-reversed.
// Status bit 0 selects the low resolution (12-bit temperature, 8-bit humidity).
//
// Values: temp= (degrees, d1 = -39.60 as at a 3 V supply) and hum= (percent,
// linearised and temperature compensated as the data sheet's V4 coefficients
// say), or raw_t= / raw_h= served exactly. Knobs: absent=1 acknowledges no
// command; busy=1 never finishes a measurement; ff=1 answers 0xFF bytes;
// conv_ms=N measurement time (0, at once, by default).
#include <cstdint>

#include "sim/chip.h"

namespace sim {

class Sht71 : public Chip {
 public:
  Sht71(Board& board, Placement where);
  void configure(const Params& p) override;

  // No I2C address: the byte decoder never selects it.
  bool answers(std::uint8_t) const override { return false; }
  bool on_write(std::uint8_t) override { return false; }
  std::uint8_t on_read() override { return 0xFF; }

  bool raw_wire() const override { return true; }
  void on_lines(bool sda, bool scl) override;
  bool pulls_sda_low() const override;

  // Commands acknowledged since the chip was placed, and the last of them.
  int commands() const { return commands_; }
  std::uint8_t last_command() const { return last_command_; }
  std::uint8_t status() const { return status_; }

  // Raw readings for the current values and resolution.
  std::uint16_t raw_temperature() const;
  std::uint16_t raw_humidity() const;

 private:
  enum class State : std::uint8_t { idle, command, command_ack, measuring, output, output_ack, status_in, status_ack };

  bool transmission_start(bool sda, bool scl);
  void begin_output(int count);
  void command_done();
  void clock_rising(bool sda);
  void clock_falling();
  bool ready() const;

  // Settings.
  double temp_ = 20.0;
  double hum_ = 50.0;
  long raw_t_ = -1;
  long raw_h_ = -1;
  long conv_ms_ = 0;

  // Protocol.
  bool sda_ = true;
  bool scl_ = true;
  int ts_step_ = 0;
  State state_ = State::idle;
  std::uint8_t shift_ = 0;
  int bits_ = 0;
  bool pull_ = false;
  bool master_ack_ = false;
  std::uint8_t out_[3] = {0, 0, 0};
  int out_count_ = 0;
  int out_index_ = 0;
  std::uint64_t ready_at_ = 0;
  std::uint8_t status_ = 0;

  int commands_ = 0;
  std::uint8_t last_command_ = 0;
};

// The sensor's checksum over the given bytes (already bit-reversed, as sent).
std::uint8_t sht71_crc(const std::uint8_t* bytes, int count, std::uint8_t status);

}  // namespace sim
