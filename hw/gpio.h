#pragma once
// GPIO through the PIO registers of the five controllers A..E. Every access
// goes to the installed backend (hw/backend.h). gpio_map_all() installs the
// /dev/mem backend when none is installed yet; a program that may run on a
// simulated board lets board_select::map_gpio() choose instead.
#include <cstdint>

#include "hw/backend.h"
#include "hw/pio.h"

namespace hw {

// Installs the /dev/mem backend unless a backend is installed already, so a
// second call keeps the backend (and the latches of a simulated board).
void gpio_map_all();
void gpio_write(std::uint8_t port, std::uint8_t pin, int value);
int gpio_read(std::uint8_t port, std::uint8_t pin);
void gpio_make_output(std::uint8_t port, std::uint8_t pin);
void gpio_make_input(std::uint8_t port, std::uint8_t pin);
// Output changes the backend still holds back (the simulated board writes
// its state file at most every 20 ms while busy) are made visible now. A
// loop that drives outputs calls this before it sleeps.
void gpio_flush_outputs();

}  // namespace hw
