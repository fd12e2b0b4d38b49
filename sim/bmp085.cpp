/*
 * Models the BMP085 pressure sensor as a bus chip with a register pointer, calibration words, a
 * control register and three result bytes. configure fixes the calibration and the raw
 * temperature, either given or found by searching with compute. A write to the control register
 * calls start, which computes the raw result into pending_ and sets a deadline. settle copies
 * pending_ into result_ once the clock has passed that deadline; it runs at every address phase,
 * so results change only between transfers.
 */
#include "sim/bmp085.h"

#include <cmath>

#include "sim/board.h"

namespace sim {
namespace {

constexpr std::uint8_t kCalibrationFirst = 0xAA;
constexpr std::uint8_t kChipId = 0xD0;
constexpr std::uint8_t kVersion = 0xD1;
constexpr std::uint8_t kSoftReset = 0xE0;
constexpr std::uint8_t kControl = 0xF4;
constexpr std::uint8_t kResult = 0xF6;
constexpr std::uint8_t kSco = 0x20;
constexpr std::uint8_t kTemperature = 0x2E;
constexpr std::uint8_t kPressure = 0x34;
constexpr std::uint64_t kTempUs = 4500;
constexpr std::uint64_t kPressureUs[4] = {4500, 7500, 13500, 25500};

// The data sheet's procedure is written for 32-bit longs; its products wrap
// here as they would there (calibration garbage gives garbage, not a trap).
std::int32_t w(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// Each helper computes in 64 bits and wraps back to 32. The caller must keep b nonzero for div.
std::int32_t mul(std::int32_t a, std::int32_t b) { return w(static_cast<std::int64_t>(a) * b); }
std::int32_t add(std::int32_t a, std::int32_t b) { return w(static_cast<std::int64_t>(a) + b); }
std::int32_t sub(std::int32_t a, std::int32_t b) { return w(static_cast<std::int64_t>(a) - b); }
std::int32_t div(std::int32_t a, std::int32_t b) { return w(static_cast<std::int64_t>(a) / b); }

}  // namespace

Bmp085::Bmp085(Board& board, Placement where) : Chip(board, std::move(where)) {}

bool Bmp085::compute(const Calibration& c, long ut, long up, int oss, long& tenths, long& pa) {
  std::int32_t x1 = div(mul(sub(w(ut), c.ac6), c.ac5), 32768);
  // The two divisors that depend on calibration words are checked before use; every other divisor
  // is a constant.
  if (add(x1, c.md) == 0) return false;
  std::int32_t x2 = div(mul(c.mc, 2048), add(x1, c.md));
  std::int32_t b5 = add(x1, x2);
  tenths = div(add(b5, 8), 16);
  std::int32_t b6 = sub(b5, 4000);
  x1 = div(mul(c.b2, div(mul(b6, b6), 4096)), 2048);
  x2 = div(mul(c.ac2, b6), 2048);
  std::int32_t x3 = add(x1, x2);
  std::int32_t b3 = div(add(w(static_cast<std::int64_t>(add(mul(c.ac1, 4), x3)) << oss), 2), 4);
  x1 = div(mul(c.ac3, b6), 8192);
  x2 = div(mul(c.b1, div(mul(b6, b6), 4096)), 65536);
  x3 = div(add(add(x1, x2), 2), 4);
  std::uint32_t b4 = c.ac4 * static_cast<std::uint32_t>(add(x3, 32768)) / 32768u;
  if (b4 == 0) return false;
  std::uint32_t b7 = static_cast<std::uint32_t>(sub(w(up), b3)) * (50000u >> oss);
  // b7 * 2 could pass 32 bits once b7 reaches 0x80000000, so large values are divided first and
  // doubled after.
  std::int32_t p = static_cast<std::int32_t>(b7 < 0x80000000u ? (b7 * 2) / b4 : (b7 / b4) * 2);
  x1 = mul(div(p, 256), div(p, 256));
  x1 = div(mul(x1, 3038), 65536);
  x2 = div(mul(-7357, p), 65536);
  pa = add(p, div(add(add(x1, x2), 3791), 16));
  return true;
}

void Bmp085::configure(const Params& p) {
  Chip::configure(p);
  auto word = [&p](const char* key, long fallback) { return p.integer(key, fallback, -32768, 65535); };
  const Calibration& d = kDataSheetExample;
  cal_ = Calibration{static_cast<std::int16_t>(word("ac1", d.ac1)),  static_cast<std::int16_t>(word("ac2", d.ac2)),
                     static_cast<std::int16_t>(word("ac3", d.ac3)),  static_cast<std::uint16_t>(word("ac4", d.ac4)),
                     static_cast<std::uint16_t>(word("ac5", d.ac5)), static_cast<std::uint16_t>(word("ac6", d.ac6)),
                     static_cast<std::int16_t>(word("b1", d.b1)),    static_cast<std::int16_t>(word("b2", d.b2)),
                     static_cast<std::int16_t>(word("mb", d.mb)),    static_cast<std::int16_t>(word("mc", d.mc)),
                     static_cast<std::int16_t>(word("md", d.md))};

  // A given ut wins. Otherwise a binary search over 0..65535 finds the smallest UT whose
  // temperature is not below the target, e.g. temp=20.0 gives 200 tenths. A UT where compute fails
  // counts as high enough.
  if (p.has("ut")) {
    ut_ = static_cast<std::uint16_t>(p.integer("ut", 0, 0, 0xFFFF));
  } else {
    // The smallest UT that reaches the wanted temperature (T rises with UT).
    long want = std::lround(p.number("temp", 20.0) * 10.0);
    long lo = 0, hi = 65535;
    while (lo < hi) {
      long mid = (lo + hi) / 2, t = 0, pa = 0;
      if (compute(cal_, mid, 0, 0, t, pa) && t < want) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    ut_ = static_cast<std::uint16_t>(lo);
  }
  up_raw_ = p.has("up");
  up3_ = static_cast<std::int32_t>(p.integer("up", 0, 0, 0x7FFFF));
  mbar_ = p.number("mbar", 1013.25);
}

std::uint32_t Bmp085::up(int oss) const {
  // Raw values narrow by dropping low bits, e.g. 0x60000 at oss 1 gives 0x18000.
  if (up_raw_) return static_cast<std::uint32_t>(up3_) >> (3 - oss);
  // The smallest UP that reaches the wanted pressure (p rises with UP).
  long want = std::lround(mbar_ * 100.0);
  long lo = 0, hi = (1L << (16 + oss)) - 1;
  while (lo < hi) {
    long mid = (lo + hi) / 2, t = 0, pa = 0;
    if (compute(cal_, ut_, mid, oss, t, pa) && pa < want) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return static_cast<std::uint32_t>(lo);
}

bool Bmp085::on_address(bool read) {
  settle();
  // After a write address the first byte sets the pointer; a read goes on from the pointer last
  // set.
  pointer_next_ = !read;
  return true;
}

bool Bmp085::on_write(std::uint8_t byte) {
  if (pointer_next_) {
    pointer_ = byte;
    pointer_next_ = false;
    return true;
  }
  // The 8-bit pointer wraps from 0xFF to 0x00.
  std::uint8_t reg = pointer_++;
  if (reg == kControl) {
    start(byte);
  } else if (reg == kSoftReset && byte == 0xB6) {
    converting_ = false;
    control_ = 0;
    result_[0] = 0x80;
    result_[1] = result_[2] = 0x00;
  }
  return true;
}

std::uint8_t Bmp085::on_read() { return read_register(pointer_++); }

std::uint8_t Bmp085::read_register(std::uint8_t reg) const {
  if (reg >= kCalibrationFirst && reg < kCalibrationFirst + 22) {
    const std::uint16_t words[11] = {
        static_cast<std::uint16_t>(cal_.ac1), static_cast<std::uint16_t>(cal_.ac2),
        static_cast<std::uint16_t>(cal_.ac3), cal_.ac4,
        cal_.ac5,                             cal_.ac6,
        static_cast<std::uint16_t>(cal_.b1),  static_cast<std::uint16_t>(cal_.b2),
        static_cast<std::uint16_t>(cal_.mb),  static_cast<std::uint16_t>(cal_.mc),
        static_cast<std::uint16_t>(cal_.md)};
    int i = reg - kCalibrationFirst;
    std::uint16_t w = words[i / 2];
    // Example: register 0xAB is i=1, the low byte of ac1.
    return static_cast<std::uint8_t>(i % 2 == 0 ? w >> 8 : w);
  }
  if (reg == kChipId) return 0x55;
  if (reg == kVersion) return 0x02;
  // converting_ is only cleared by settle, so SCO stays set until the next address phase or start
  // after the deadline.
  if (reg == kControl) return static_cast<std::uint8_t>(converting_ ? control_ | kSco : control_ & ~kSco);
  if (reg >= kResult && reg <= kResult + 2) return result_[reg - kResult];
  return 0x00;
}

void Bmp085::start(std::uint8_t control) {
  // A conversion that has already ended is settled here, so a new command can start at once.
  settle();
  if (converting_) return;  // a command during a conversion is lost
  int oss = control >> 6;
  std::uint64_t duration = 0;
  if (control == kTemperature) {
    pending_[0] = static_cast<std::uint8_t>(ut_ >> 8);
    pending_[1] = static_cast<std::uint8_t>(ut_);
    pending_[2] = result_[2];
    duration = kTempUs;
  } else if ((control & 0x3F) == kPressure) {
    // Shifting by 8 - oss puts the value at the top of the 24 result bits; at oss 0 UP fills MSB
    // and LSB, and XLSB reads 0.
    std::uint32_t raw = up(oss) << (8 - oss);
    pending_[0] = static_cast<std::uint8_t>(raw >> 16);
    pending_[1] = static_cast<std::uint8_t>(raw >> 8);
    pending_[2] = static_cast<std::uint8_t>(raw);
    duration = kPressureUs[oss];
  } else {
    // Any other byte is ignored and leaves control_ unchanged.
    return;
  }
  control_ = control;
  converting_ = true;
  done_at_ = board().micros() + duration;
}

void Bmp085::settle() {
  // With busy set, a conversion never ends and result_ keeps its old bytes.
  if (!converting_ || faults().busy || board().micros() < done_at_) return;
  converting_ = false;
  for (int i = 0; i < 3; ++i) result_[i] = pending_[i];
}

}  // namespace sim
