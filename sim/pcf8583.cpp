/*
 * Emulates the PCF8583 as 256 register bytes behind a byte pointer. on_address arms the pointer
 * only for a write. on_write then takes the first byte as the pointer and stores the rest with
 * auto-increment. on_read continues from the same pointer. configure seeds registers 1..3 with a
 * BCD count or raw bytes.
 */
#include "sim/pcf8583.h"

namespace sim {

Pcf8583::Pcf8583(Board& board, Placement where, int a0) : Chip(board, std::move(where)), a0_(a0 & 1) {}

std::array<std::uint8_t, 3> Pcf8583::bcd_count(long count) {
  std::array<std::uint8_t, 3> r{};
  long c = count % 1000000;
  // A negative count wraps into 0..999999: -1 becomes 999999, which gives 0x99 in all three
  // registers.
  if (c < 0) c += 1000000;
  for (auto& b : r) {
    const long pair = c % 100;
    b = static_cast<std::uint8_t>((pair / 10) << 4 | (pair % 10));
    c /= 100;
  }
  return r;
}

void Pcf8583::configure(const Params& p) {
  Chip::configure(p);
  const auto bcd = bcd_count(p.integer("count", 0, 0, 999999));
  const char* const keys[3] = {"r1", "r2", "r3"};
  for (int i = 0; i < 3; ++i) {
    regs_[1 + i] = p.has(keys[i]) ? static_cast<std::uint8_t>(p.integer(keys[i], 0, 0, 255)) : bcd[i];
  }
}

bool Pcf8583::on_address(bool read) {
  pointer_next_ = !read;
  return true;
}

bool Pcf8583::on_write(std::uint8_t byte) {
  if (pointer_next_) {
    pointer_ = byte;
    pointer_next_ = false;
  } else {
    // pointer_ is a uint8_t, so it wraps from 255 to 0 and stays inside the 256-byte array;
    // on_read wraps the same way.
    regs_[pointer_++] = byte;
  }
  return true;
}

std::uint8_t Pcf8583::on_read() { return regs_[pointer_++]; }

}  // namespace sim
