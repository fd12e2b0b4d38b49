// GPIO through the PIO registers of the installed backend. A pin change is
// one store to a set or clear register, one indirect call, never a system
// call.
#include "hw/gpio.h"

namespace hw {
namespace {

// With nothing installed the accesses go to a backend that drops every
// store and reads 0, so the store path needs no test of its own.
class NoBackend final : public Backend {
 public:
  void store(std::uint8_t, std::uint32_t, std::uint32_t) override {}
  std::uint32_t load(std::uint8_t, std::uint32_t, std::uint32_t) override { return 0; }
};
NoBackend g_none;

std::unique_ptr<Backend> g_backend;
Backend* g_active = &g_none;

inline std::uint32_t pin_mask(std::uint8_t pin) { return pin < 32 ? 1u << pin : 0u; }

inline void reg_store(std::uint8_t port, std::uint32_t offset, std::uint32_t mask) {
  g_active->store(port, offset, mask);
}

}  // namespace

void gpio_install(std::unique_ptr<Backend> backend) {
  g_active = &g_none;
  g_backend = std::move(backend);
  if (g_backend != nullptr) g_active = g_backend.get();
}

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
  const std::uint32_t mask = pin_mask(pin);
  return (g_active->load(port, pio_reg::PDSR, mask) & mask) != 0 ? 1 : 0;
}

void gpio_flush_outputs() { g_active->flush(); }

void gpio_make_output(std::uint8_t port, std::uint8_t pin) {
  if (port >= kPioPorts) return;
  const std::uint32_t mask = pin_mask(pin);
  Backend& b = *g_active;
  b.store(port, pio_reg::PER, mask);
  b.store(port, pio_reg::IDR, mask);
  b.store(port, pio_reg::MDDR, mask);
  b.store(port, pio_reg::PUDR, mask);
  b.store(port, pio_reg::OWDR, mask);
  b.store(port, pio_reg::OER, mask);
}

void gpio_make_input(std::uint8_t port, std::uint8_t pin) {
  if (port >= kPioPorts) return;
  const std::uint32_t mask = pin_mask(pin);
  Backend& b = *g_active;
  b.store(port, pio_reg::ODR, mask);
  b.store(port, pio_reg::IFER, mask);
}

}  // namespace hw
