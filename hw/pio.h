#pragma once
// The register map of the five PIO controllers A..E (AT91 layout): the
// physical base of each controller and the byte offsets of the registers the
// suite uses. A leaf header: the GPIO layer and the simulated board both
// include it, neither needs the other for it.
#include <cstdint>

namespace hw {

inline constexpr int kPioPorts = 5;  // A, B, C, D, E
inline constexpr std::uint32_t kPioBase[kPioPorts] = {0xFFFFF200, 0xFFFFF400, 0xFFFFF600, 0xFFFFF800, 0xFFFFFA00};
enum PioPort : std::uint8_t { PIO_A = 0, PIO_B = 1, PIO_C = 2, PIO_D = 3, PIO_E = 4 };

// Register byte offsets from a controller's base.
namespace pio_reg {
inline constexpr std::uint32_t PER = 0x00;   // PIO enable
inline constexpr std::uint32_t PSR = 0x08;   // PIO status (read)
inline constexpr std::uint32_t OER = 0x10;   // output enable
inline constexpr std::uint32_t ODR = 0x14;   // output disable
inline constexpr std::uint32_t OSR = 0x18;   // output status (read)
inline constexpr std::uint32_t IFER = 0x20;  // input filter enable
inline constexpr std::uint32_t SODR = 0x30;  // set output data
inline constexpr std::uint32_t CODR = 0x34;  // clear output data
inline constexpr std::uint32_t ODSR = 0x38;  // output data status (read)
inline constexpr std::uint32_t PDSR = 0x3C;  // pin data status (read)
inline constexpr std::uint32_t IDR = 0x44;   // interrupt disable
inline constexpr std::uint32_t MDDR = 0x54;  // multi-driver disable
inline constexpr std::uint32_t PUDR = 0x60;  // pull-up disable
inline constexpr std::uint32_t OWDR = 0xA4;  // output write disable
}  // namespace pio_reg

}  // namespace hw
