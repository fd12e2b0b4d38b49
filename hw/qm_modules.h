#pragma once
// The system's own plug-in modules that answer with ready-made values:
//   QM222  0x1C  one 16-bit word in tenths
//   QM219  0x1A  three 16-bit words in hundredths (ATTINY85)
//   QM214  0x1B  one 16-bit word in hundredths (ATTINY85)
//   QM208  0x34  MAX1237 12-bit converter, low range on AIN0, high range on AIN1
//   QM207  0x34  the same converter, low range only
// Inner transactions return hundredths or READ_FAILED; the s_ wrappers
// return the value in its unit or NO_READING.
#include <array>
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t QM222_READ_BYTE = 0x39;
inline constexpr std::uint8_t QM219_READ_BYTE = 0x35;
inline constexpr std::uint8_t QM214_READ_BYTE = 0x37;
inline constexpr std::uint8_t QM208_WRITE_BYTE = 0x68;
inline constexpr std::uint8_t QM208_READ_BYTE = 0x69;

// MAX1237 setup byte: REG=1, internal reference, reference pin as output,
// internal clock, unipolar, no reset (1111 0010).
inline constexpr std::uint8_t MAX1237_SETUP = 0xF2;
// Configuration byte: REG=0, SCAN=11 (convert the selected input only),
// CS0 = input, single-ended (0 11 000x 1).
inline constexpr std::uint8_t MAX1237_CONFIG_AIN0 = 0x61;
inline constexpr std::uint8_t MAX1237_CONFIG_AIN1 = 0x63;

// Pure conversions (raw bytes -> hundredths).
constexpr std::int32_t qm222_hundredths(std::uint8_t b1, std::uint8_t b2) { return b1 * 2560 + b2 * 10; }
constexpr std::int32_t qm_word(std::uint8_t high, std::uint8_t low) { return high * 256 + low; }
// MAX1237 result: the four high bits of the first byte are not data.
constexpr std::int32_t max1237_raw(std::uint8_t d1, std::uint8_t d2) { return (d1 & 0x0F) * 256 + d2; }
inline constexpr std::int32_t QM208_ZERO = 2047;
constexpr std::int32_t qm208_low_hundredths(std::int32_t raw) { return 2 * (raw - QM208_ZERO) - 50; }
constexpr std::int32_t qm208_high_hundredths(std::int32_t raw) { return 20 * (raw - QM208_ZERO); }
// A high-range result below this (raw 32 or less) is no high range at all.
inline constexpr std::int32_t QM208_HIGH_MIN = -40298;

// A QM219's three values of its last channel-0 read, in hundredths. Each
// module (bus, group, port) has its own, 0 until its first read.
using Qm219Values = std::array<std::int32_t, 3>;

std::int32_t qm222_readv(std::uint8_t bus);
// Channel 0 (or 3 and up) reads the module at `t` on the group and port
// already selected and keeps its values; 1 and 2 return the kept ones.
std::int32_t qm219_readv(const Target& t, std::uint8_t channel);
std::int32_t qm214_readb(std::uint8_t bus);
std::int32_t qm208_readvl(std::uint8_t bus);
std::int32_t qm208_readvh(std::uint8_t bus);

double s_qm222_readw(const Target& t);
// Channel 0 reads the module (3 tries); 1 and 2 give the cached values.
double s_qm219_readv(const Target& t, std::uint8_t channel);
double s_qm214_readb(const Target& t);
// Channel 0 low range (3 tries), 1 high range (1 try), others fail.
double s_qm208_readv(const Target& t, std::uint8_t channel);
double s_qm207_readv(const Target& t);
// Forgets every QM219's values, as at process start.
void qm219_reset();

}  // namespace hw
