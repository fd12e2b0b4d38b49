#pragma once
// How the board wires its I2C buses to PIO pins: written once here, read by
// the bus layer (which drives the pins) and by the simulated board (which
// decodes them). A leaf header with no code behind it.
//
// Buses 0 and 2 are on-board. Bus 1 is the external bus: both lines go
// through inverting drivers, its data line is read back on PB30, and three
// group and three port selector lines pick one of 8 x 8 ports. Buses 16..18
// drive displays and cannot read their data line.
#include <cstdint>

#include "hw/pio.h"

namespace hw::wiring {

struct Pin {
  std::uint8_t port;
  std::uint8_t pin;
};

struct BusPins {
  std::uint8_t bus;
  Pin sda;
  Pin scl;
  bool inverted;   // the lines are driven through inverting drivers
  bool readable;   // the data line can be read back, on `read_back`
  Pin read_back;
};

inline constexpr Pin kBus1ReadBack = {PIO_B, 30};

inline constexpr BusPins kBuses[] = {
    {0, {PIO_A, 20}, {PIO_A, 21}, false, true, {PIO_A, 20}},
    {1, {PIO_B, 29}, {PIO_B, 28}, true, true, kBus1ReadBack},
    {2, {PIO_D, 29}, {PIO_A, 26}, false, true, {PIO_D, 29}},
    {16, {PIO_B, 20}, {PIO_B, 21}, false, false, {}},
    {17, {PIO_B, 22}, {PIO_B, 23}, false, false, {}},
    {18, {PIO_B, 24}, {PIO_B, 25}, false, false, {}},
};
inline constexpr int kBusCount = sizeof(kBuses) / sizeof(kBuses[0]);

// Selector lines of bus 1, bit 0 first.
inline constexpr Pin kGroupLines[3] = {{PIO_B, 25}, {PIO_B, 24}, {PIO_B, 23}};
inline constexpr Pin kPortLines[3] = {{PIO_B, 10}, {PIO_B, 11}, {PIO_B, 27}};

// The wiring of `bus`, or null for a bus the board does not have.
constexpr const BusPins* bus_pins(std::uint8_t bus) {
  for (const BusPins& b : kBuses) {
    if (b.bus == bus) return &b;
  }
  return nullptr;
}

}  // namespace hw::wiring
