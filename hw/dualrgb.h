#pragma once
// The dual-RGB controller: an ATMEGA8 at 0x1A on the internal bus that drives
// two RGBW channels. It takes a checksummed frame of ten levels and answers
// with 18 data bytes (potentiometers, present levels, IR key, firmware) and a
// checksum byte. Both checksums: 42 + sum(byte[i] - i), low 8 bits.
#include <array>
#include <cstddef>
#include <cstdint>

namespace hw {

inline constexpr std::uint8_t DUALRGB_ADDRESS = 0x1A;
inline constexpr std::uint8_t DUALRGB_WRITE_BYTE = 0x34;
inline constexpr std::uint8_t DUALRGB_READ_BYTE = 0x35;
inline constexpr std::size_t DUALRGB_FRAME_BYTES = 10;  // data bytes of a write
inline constexpr std::size_t DUALRGB_READ_BYTES = 18;   // data bytes of a read
inline constexpr std::size_t DUALRGB_SHORT_FRAME_BYTES = 8;

// 42 + sum(bytes[i] - i) modulo 256.
std::uint8_t dualrgb_checksum(const std::uint8_t* bytes, std::size_t n);

// Wire order of a write: each half's dim byte follows its white byte, while
// the argument list carries both dim bytes last.
std::array<std::uint8_t, DUALRGB_FRAME_BYTES> dualrgb_wire_order(std::uint8_t r0, std::uint8_t g0, std::uint8_t b0,
                                                                 std::uint8_t w0, std::uint8_t r1, std::uint8_t g1,
                                                                 std::uint8_t b1, std::uint8_t w1, std::uint8_t dim0,
                                                                 std::uint8_t dim1);

// Potentiometer bytes (0..5) are kept clamped: below 2 reads 0, above 250 reads 255.
constexpr std::uint8_t dualrgb_clamp(std::uint8_t v) { return v < 2 ? 0 : (v > 250 ? 255 : v); }
inline constexpr std::size_t DUALRGB_CLAMPED_BYTES = 6;

// The 18 data bytes of a read.
using DualRgbData = std::array<std::uint8_t, DUALRGB_READ_BYTES>;

// One write, no retry: 0 written, 1 a byte was not acknowledged.
int dualrgb_write(std::uint8_t bus, std::int32_t speed, std::uint8_t r0, std::uint8_t g0, std::uint8_t b0,
                  std::uint8_t w0, std::uint8_t r1, std::uint8_t g1, std::uint8_t b1, std::uint8_t w1,
                  std::uint8_t dim0, std::uint8_t dim1);

// The short frame the bus test tool (busprobe) sends: eight bytes, no white,
// no checksum, errors at level 3.
int dualrgb_write_short(std::uint8_t bus, std::int32_t speed, std::uint8_t r0, std::uint8_t g0, std::uint8_t b0,
                        std::uint8_t r1, std::uint8_t g1, std::uint8_t b1, std::uint8_t dim0, std::uint8_t dim1);

// One read: 0 frame valid, 1 no answer or checksum mismatch. The bytes go
// into `data` also when the checksum does not match (not when the
// controller did not answer).
int dualrgb_read(std::uint8_t bus, std::int32_t speed, DualRgbData& data);

}  // namespace hw
