// GPIO through the PIO registers of the installed backend. A pin change is
// one store to a set or clear register, one indirect call, never a system
// call.
#include "hw/gpio.h"

namespace hw {
namespace {

std::unique_ptr<Backend> g_backend;

inline std::uint32_t pin_mask(std::uint8_t pin) { return pin < 32 ? 1u << pin : 0u; }

inline void reg_store(std::uint8_t port, std::uint32_t offset, std::uint32_t mask) {
  if (Backend* b = g_backend.get()) b->store(port, offset, mask);
}

}  // namespace

void gpio_install(std::unique_ptr<Backend> backend) { g_backend = std::move(backend); }

Backend* gpio_backend() { return g_backend.get(); }

void gpio_map_all() {
  if (g_backend == nullptr) gpio_install(open_devmem_backend());
}

void gpio_write(std::uint8_t port, std::uint8_t pin, int value) {
  if (port >= kPioPorts) return;
  reg_store(port, value != 0 ? pio_reg::SODR : pio_reg::CODR, pin_mask(pin));
}

int gpio_read(std::uint8_t port, std::uint8_t pin) {
  if (port >= kPioPorts || pin >= 32) return 0;
  Backend* b = g_backend.get();
  if (b == nullptr) return 0;
  const std::uint32_t mask = pin_mask(pin);
  return (b->load(port, pio_reg::PDSR, mask) & mask) != 0 ? 1 : 0;
}

void gpio_flush_outputs() {
  if (Backend* b = g_backend.get()) b->flush();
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
