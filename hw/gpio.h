#pragma once
// GPIO through the AT91 PIO registers of the five controllers A..E.
// gpio_map_all() picks the backend once per process: with KORVEX_BOARD set the
// simulated board answers every register store, otherwise /dev/mem is mapped
// (only ever on an ARM CPU; elsewhere the "Cannot open /dev/mem." path).
#include <cstdint>
#include <memory>

namespace sim {
class Board;
}

namespace hw {

inline constexpr int kPioPorts = 5;  // A, B, C, D, E
inline constexpr std::uint32_t kPioBase[kPioPorts] = {0xFFFFF200, 0xFFFFF400, 0xFFFFF600, 0xFFFFF800, 0xFFFFFA00};
enum PioPort : std::uint8_t { PIO_A = 0, PIO_B = 1, PIO_C = 2, PIO_D = 3, PIO_E = 4 };

// Register byte offsets from a controller's base.
namespace pio_reg {
inline constexpr std::uint32_t PER = 0x00;   // PIO enable
inline constexpr std::uint32_t OER = 0x10;   // output enable
inline constexpr std::uint32_t ODR = 0x14;   // output disable
inline constexpr std::uint32_t IFER = 0x20;  // input filter enable
inline constexpr std::uint32_t SODR = 0x30;  // set output data
inline constexpr std::uint32_t CODR = 0x34;  // clear output data
inline constexpr std::uint32_t PDSR = 0x3C;  // pin data status (read)
inline constexpr std::uint32_t IDR = 0x44;   // interrupt disable
inline constexpr std::uint32_t MDDR = 0x54;  // multi-driver disable
inline constexpr std::uint32_t PUDR = 0x60;  // pull-up disable
inline constexpr std::uint32_t OWDR = 0xA4;  // output write disable
}  // namespace pio_reg

volatile std::uint32_t* pio_map_block(std::uint32_t physical);
void gpio_map_all();
void gpio_write(std::uint8_t port, std::uint8_t pin, int value);
int gpio_read(std::uint8_t port, std::uint8_t pin);
void gpio_make_output(std::uint8_t port, std::uint8_t pin);
void gpio_make_input(std::uint8_t port, std::uint8_t pin);
// Output changes the simulated board still holds back (it writes its state
// file at most every 20 ms while busy) are written now. A loop that drives
// outputs calls this before it sleeps; with /dev/mem there is nothing to do.
void gpio_flush_outputs();

// The simulated board behind the seam, or null when /dev/mem is mapped (or
// nothing is mapped yet).
sim::Board* gpio_board();
// Puts a simulated board behind the seam in place of whatever was there;
// gpio_map_all does this from KORVEX_BOARD. Tests use it to start afresh.
void gpio_use_board(std::unique_ptr<sim::Board> board);

}  // namespace hw
