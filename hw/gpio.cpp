// GPIO through the PIO registers. The backend is picked once in gpio_map_all:
// the simulated board (KORVEX_BOARD) or the register pages of /dev/mem. A pin
// change stays one store to a set or clear register either way; the board is
// reached through one pointer test, never a system call.
#include "hw/gpio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/paths.h"
#include "sim/board.h"

namespace hw {
namespace {

volatile std::uint32_t* g_pio[kPioPorts] = {};
std::unique_ptr<sim::Board> g_board;

// The one /dev/mem descriptor; it stays open while the mappings live.
struct DevMem {
  int fd = -1;
  ~DevMem() {
    if (fd >= 0) ::close(fd);
  }
};
DevMem g_devmem;

[[noreturn]] void cannot_open_devmem() {
  std::fputs("Cannot open /dev/mem.\n", stderr);
  std::exit(1);
}

inline std::uint32_t pin_mask(std::uint8_t pin) { return pin < 32 ? 1u << pin : 0u; }

inline void reg_store(std::uint8_t port, std::uint32_t offset, std::uint32_t mask) {
  if (g_board != nullptr) {
    g_board->store(port, offset, mask);
    return;
  }
  volatile std::uint32_t* base = g_pio[port];
  if (base != nullptr) base[offset / 4] = mask;
}

}  // namespace

volatile std::uint32_t* pio_map_block(std::uint32_t physical) {
#if defined(__arm__) || defined(__aarch64__)
  // Rooted like every device path, so a test root without dev/mem shows the
  // failure on the board's CPU too (and an emulated run never reaches the
  // memory of the machine it runs on).
  if (g_devmem.fd < 0) g_devmem.fd = ::open(korvex::rooted("/dev/mem").c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  if (g_devmem.fd < 0) cannot_open_devmem();
  const std::uint32_t page = physical & ~0xFFFu;
  void* map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, g_devmem.fd, static_cast<off_t>(page));
  if (map == MAP_FAILED) cannot_open_devmem();
  return reinterpret_cast<volatile std::uint32_t*>(static_cast<volatile char*>(map) + (physical & 0xFFFu));
#else
  // Only the controller board has these registers; a host's physical memory
  // at these addresses is something else entirely.
  (void)physical;
  cannot_open_devmem();
#endif
}

void gpio_map_all() {
  // Once per process: a second call keeps the board (and its latches) or the
  // mappings already in place.
  if (g_board != nullptr) return;
  const char* board_file = std::getenv("KORVEX_BOARD");
  if (board_file != nullptr && board_file[0] != '\0') {
    auto board = std::make_unique<sim::Board>(board_file);
    if (!board->ok()) {
      std::fprintf(stderr, "Cannot open board file %s.\n", board_file);
      std::exit(1);
    }
    gpio_use_board(std::move(board));
    return;
  }
  for (int port = 0; port < kPioPorts; ++port) {
    if (g_pio[port] == nullptr) g_pio[port] = pio_map_block(kPioBase[port]);
  }
}

sim::Board* gpio_board() { return g_board.get(); }

void gpio_use_board(std::unique_ptr<sim::Board> board) { g_board = std::move(board); }

void gpio_write(std::uint8_t port, std::uint8_t pin, int value) {
  if (port >= kPioPorts) return;
  reg_store(port, value != 0 ? pio_reg::SODR : pio_reg::CODR, pin_mask(pin));
}

int gpio_read(std::uint8_t port, std::uint8_t pin) {
  if (port >= kPioPorts || pin >= 32) return 0;
  if (g_board != nullptr) return g_board->read_pin(port, pin);
  volatile std::uint32_t* base = g_pio[port];
  if (base == nullptr) return 0;
  return (base[pio_reg::PDSR / 4] & pin_mask(pin)) != 0 ? 1 : 0;
}

void gpio_flush_outputs() {
  if (g_board != nullptr) g_board->flush_pending();
}

void gpio_make_output(std::uint8_t port, std::uint8_t pin) {
  if (port >= kPioPorts) return;
  const std::uint32_t mask = pin_mask(pin);
  reg_store(port, pio_reg::PER, mask);
  reg_store(port, pio_reg::IDR, mask);
  reg_store(port, pio_reg::MDDR, mask);
  reg_store(port, pio_reg::PUDR, mask);
  reg_store(port, pio_reg::OWDR, mask);
  reg_store(port, pio_reg::OER, mask);
}

void gpio_make_input(std::uint8_t port, std::uint8_t pin) {
  if (port >= kPioPorts) return;
  const std::uint32_t mask = pin_mask(pin);
  reg_store(port, pio_reg::ODR, mask);
  reg_store(port, pio_reg::IFER, mask);
}

}  // namespace hw
