/*
 * Models the SHT71 on the raw lines rather than through the byte decoder. on_lines runs for each
 * line change: it first starts output of a finished measurement, then watches for the transmission
 * start, samples bits on rising SCK and advances the state machine on falling SCK. command_done
 * prepares the bytes to send and either waits out the measurement time or starts output at once.
 * pulls_sda_low reports the level the sensor drives in each state. The raw readings invert the
 * data-sheet formulas for the configured values at the resolution chosen by status bit 0.
 */
#include "sim/sht71.h"

#include <algorithm>
#include <cmath>

#include "sim/board.h"

namespace sim {
namespace {

constexpr std::uint8_t kMeasureTemp = 0x03;
constexpr std::uint8_t kMeasureHum = 0x05;
constexpr std::uint8_t kWriteStatus = 0x06;
constexpr std::uint8_t kReadStatus = 0x07;
constexpr std::uint8_t kSoftReset = 0x1E;
constexpr std::uint8_t kLowResolution = 0x01;

// Temperature: T = d1 + d2 x SO_T.
constexpr double kD1 = -39.60;
// Degrees per count: 0.01 at 14-bit resolution, 0.04 at 12-bit.
constexpr double kD2High = 0.01, kD2Low = 0.04;
// Humidity: RH_lin = c1 + c2 SO + c3 SO^2; RH = (T - 25)(t1 + t2 SO) + RH_lin.
struct HumCoefficients {
  double c1, c2, c3, t1, t2;
  double max_raw;
};
constexpr HumCoefficients kHum12{-2.0468, 0.0367, -1.5955e-6, 0.01, 0.00008, 4095};
constexpr HumCoefficients kHum8{-2.0468, 0.5872, -4.0845e-4, 0.01, 0.00128, 255};

// Mirrors the bit order: 0x01 becomes 0x80, 0x0F becomes 0xF0.
std::uint8_t reverse8(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r << 1 | ((b >> i) & 1));
  return r;
}

// Smaller root of c3 SO^2 + c2 SO + c1 - rh = 0 (c3 < 0), the branch inside the range.
double linear_to_raw(const HumCoefficients& k, double rh_lin) {
  double d = k.c2 * k.c2 - 4.0 * k.c3 * (k.c1 - rh_lin);
  // A negative discriminant means the humidity lies beyond the curve's peak, so full scale is
  // returned.
  if (d < 0) return k.max_raw;
  // Example: rh_lin 50 with the 12-bit coefficients gives d about 0.00101 and SO about 1518.
  return (-k.c2 + std::sqrt(d)) / (2.0 * k.c3);
}

}  // namespace

std::uint8_t sht71_crc(const std::uint8_t* bytes, int count, std::uint8_t status) {
  // With status 0 the register starts at 0.
  std::uint8_t crc = reverse8(static_cast<std::uint8_t>(status & 0x0F));
  for (int i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      // 0x31 is x^5+x^4+1 with x^8 implied, shifted out MSB first; the result is mirrored on
      // return.
      crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x31 : crc << 1);
    }
  }
  return reverse8(crc);
}

Sht71::Sht71(Board& board, Placement where) : Chip(board, std::move(where)) {}

void Sht71::configure(const Params& p) {
  Chip::configure(p);
  temp_ = p.number("temp", 20.0);
  hum_ = p.number("hum", 50.0);
  // -1 means no raw override; a raw value is sent as given at either resolution.
  raw_t_ = p.has("raw_t") ? p.integer("raw_t", 0, 0, 0xFFFF) : -1;
  raw_h_ = p.has("raw_h") ? p.integer("raw_h", 0, 0, 0xFFFF) : -1;
  // A negative time counts as 0.
  conv_ms_ = std::max(0L, p.integer("conv_ms", 0));
}

std::uint16_t Sht71::raw_temperature() const {
  if (raw_t_ >= 0) return static_cast<std::uint16_t>(raw_t_);
  bool low = status_ & kLowResolution;
  double max_raw = low ? 4095 : 16383;
  // Example: 20 degrees at high resolution gives (20 + 39.6) / 0.01 = 5960; at low resolution 59.6
  // / 0.04 = 1490.
  double so = std::clamp(std::round((temp_ - kD1) / (low ? kD2Low : kD2High)), 0.0, max_raw);
  return static_cast<std::uint16_t>(so);
}

std::uint16_t Sht71::raw_humidity() const {
  if (raw_h_ >= 0) return static_cast<std::uint16_t>(raw_h_);
  const HumCoefficients& k = (status_ & kLowResolution) ? kHum8 : kHum12;
  // The compensation term depends on SO itself; a few rounds settle it.
  double so = linear_to_raw(k, hum_);
  // The compensation term needs SO, so each round solves again with the previous estimate.
  for (int i = 0; i < 4; ++i) so = linear_to_raw(k, hum_ - (temp_ - 25.0) * (k.t1 + k.t2 * so));
  return static_cast<std::uint16_t>(std::clamp(std::round(so), 0.0, k.max_raw));
}

bool Sht71::ready() const {
  // The busy fault keeps a measurement unfinished for good.
  return !faults().busy && board().micros() >= ready_at_;
}

bool Sht71::pulls_sda_low() const {
  switch (state_) {
    case State::command_ack:
    case State::status_ack:
      return pull_;
    case State::measuring:
      // The line stays high until the measurement is ready, then shows the MSB's top bit; a 0xFF
      // result from the ff fault never pulls it.
      return ready() && (out_[0] & 0x80) == 0;
    case State::output:
      // bits_ counts bits already sent, so 0x80 >> bits_ is the current bit, MSB first; the sensor
      // drives only 0 bits.
      return (out_[out_index_] & (0x80 >> bits_)) == 0;
    default:
      return false;
  }
}

// Watches for the start sequence in every state: it opens a new command
// whatever the sensor was doing (a line the sensor holds low hides it).
bool Sht71::transmission_start(bool sda, bool scl) {
  bool sda_fell = sda_ && !sda, sda_rose = !sda_ && sda;
  bool scl_fell = scl_ && !scl, scl_rose = !scl_ && scl;
  // Step 1 is DATA falling under high SCK; steps 2 and 3 need SCK to fall and rise with DATA held
  // low.
  if (scl_ && scl && sda_fell) {
    ts_step_ = 1;
  } else if (ts_step_ == 1 && scl_fell && !sda) {
    ts_step_ = 2;
  } else if (ts_step_ == 2 && scl_rose && !sda) {
    ts_step_ = 3;
  } else if (ts_step_ == 3 && scl_ && scl && sda_rose) {
    ts_step_ = 0;
    return true;
  } else if (sda != sda_ || scl != scl_) {
    ts_step_ = 0;
  }
  return false;
}

void Sht71::on_lines(bool sda, bool scl) {
  // Ready time is checked only here, so output starts at the first line change after it.
  if (state_ == State::measuring && ready()) begin_output(3);
  bool scl_rose = !scl_ && scl, scl_fell = scl_ && !scl;
  bool ts = transmission_start(sda, scl);
  // Stored only after detection, because the edge tests compare against the previous levels.
  sda_ = sda;
  scl_ = scl;
  // A transmission start drops whatever was in progress and collects a new command.
  if (ts) {
    state_ = State::command;
    shift_ = 0;
    bits_ = 0;
    pull_ = false;
    return;
  }
  if (scl_rose) clock_rising(sda);
  if (scl_fell) clock_falling();
}

void Sht71::clock_rising(bool sda) {
  if ((state_ == State::command || state_ == State::status_in) && bits_ < 8) {
    shift_ = static_cast<std::uint8_t>(shift_ << 1 | (sda ? 1 : 0));
    ++bits_;
  } else if (state_ == State::output_ack) {
    // The master acknowledges by holding DATA low on the ninth rising clock.
    master_ack_ = !sda;
  }
}

void Sht71::clock_falling() {
  switch (state_) {
    case State::command:
      if (bits_ < 8) break;
      // The acknowledge starts at the eighth falling edge; an unknown command or the absent fault
      // sends the sensor idle without one.
      pull_ = !faults().absent && (shift_ == kMeasureTemp || shift_ == kMeasureHum || shift_ == kReadStatus ||
                                   shift_ == kWriteStatus || shift_ == kSoftReset);
      state_ = pull_ ? State::command_ack : State::idle;
      break;
    case State::command_ack:
      pull_ = false;
      // The ninth falling edge ends the acknowledge, and only then does the command run.
      command_done();
      break;
    case State::status_in:
      if (bits_ < 8) break;
      // Example: writing 0xFF stores 0x07.
      status_ = static_cast<std::uint8_t>(shift_ & 0x07);  // bits 0..2 are writable
      pull_ = true;
      state_ = State::status_ack;
      break;
    case State::status_ack:
      pull_ = false;
      state_ = State::idle;
      break;
    case State::output:
      if (++bits_ == 8) {
        master_ack_ = false;
        // After the eighth bit the sensor releases DATA for the master's acknowledge.
        state_ = State::output_ack;
      }
      break;
    case State::output_ack:
      // Without an acknowledge the rest is dropped: a master that does not acknowledge the LSB
      // skips the CRC.
      if (master_ack_ && ++out_index_ < out_count_) {
        bits_ = 0;
        state_ = State::output;
      } else {
        state_ = State::idle;
      }
      break;
    default:
      break;
  }
}

void Sht71::command_done() {
  ++commands_;
  last_command_ = shift_;
  // The CRC covers the command byte as well as the data bytes.
  std::uint8_t crc_in[3] = {shift_, 0, 0};
  switch (shift_) {
    case kMeasureTemp:
    case kMeasureHum: {
      std::uint16_t raw = shift_ == kMeasureTemp ? raw_temperature() : raw_humidity();
      out_[0] = static_cast<std::uint8_t>(raw >> 8);
      out_[1] = static_cast<std::uint8_t>(raw);
      crc_in[1] = out_[0];
      crc_in[2] = out_[1];
      out_[2] = sht71_crc(crc_in, 3, status_);
      state_ = State::measuring;
      // With conv_ms 0 the result is ready at once and output begins at the next line change.
      ready_at_ = board().micros() + static_cast<std::uint64_t>(conv_ms_) * 1000u;
      // The ff fault overwrites the bytes after the CRC was computed.
      if (faults().ff) out_[0] = out_[1] = out_[2] = 0xFF;
      break;
    }
    case kReadStatus:
      out_[0] = status_;
      crc_in[1] = status_;
      out_[1] = sht71_crc(crc_in, 2, status_);
      if (faults().ff) out_[0] = out_[1] = 0xFF;
      // The status is sent without a measuring wait.
      begin_output(2);
      break;
    case kWriteStatus:
      state_ = State::status_in;
      shift_ = 0;
      bits_ = 0;
      break;
    // Only acknowledged commands reach here, so the remaining case is 0x1E.
    default:  // soft reset
      status_ = 0;
      state_ = State::idle;
      break;
  }
}

// bits_ at 0 makes the next bit shown the MSB of out_[0].
void Sht71::begin_output(int count) {
  out_count_ = count;
  out_index_ = 0;
  bits_ = 0;
  state_ = State::output;
}

}  // namespace sim
