#pragma once
// The GPIO backend seam. Every register access of the GPIO layer goes to the
// installed backend: the /dev/mem mapping on the board, the simulated board
// on a host. A store stays one indirect call; the backend decides what it
// means. The programs pick the backend in one place (board_select/); the
// hardware library itself only knows /dev/mem.
#include <cstdint>
#include <memory>

namespace hw {

class Backend {
 public:
  virtual ~Backend() = default;
  // One 32-bit store of `mask` to the register at `offset` of controller `port`.
  virtual void store(std::uint8_t port, std::uint32_t offset, std::uint32_t mask) = 0;
  // A 32-bit register load. `pins` are the bits the caller looks at (all
  // ones for a whole register), so a model can leave out work the other
  // pins would need; the hardware ignores it.
  virtual std::uint32_t load(std::uint8_t port, std::uint32_t offset, std::uint32_t pins) = 0;
  // Makes output changes visible that the backend still holds back. A loop
  // that drives outputs calls this (through gpio_flush_outputs) before it
  // sleeps; for the hardware there is nothing to do.
  virtual void flush() {}
};

// Puts `backend` behind the GPIO functions in place of whatever was there
// (null: none, every store is dropped and every load reads 0).
void gpio_install(std::unique_ptr<Backend> backend);
// The installed backend, or null.
Backend* gpio_backend();

// The backend over the PIO pages of /dev/mem. On a CPU other than ARM, or
// when the device cannot be opened or mapped, it prints
// "Cannot open /dev/mem." and ends the process with status 1.
std::unique_ptr<Backend> open_devmem_backend();

}  // namespace hw
