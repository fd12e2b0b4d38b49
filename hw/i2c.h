#pragma once
// The bit-banged I2C buses. Buses 0 and 2 are on-board, bus 1 is the external
// bus behind inverting drivers with 8 groups x 8 ports, buses 16..18 are
// transmit-only display buses (hw/wiring.h). Timing is a busy-wait in units
// of bus_speed microseconds. This header is what drivers use; the single
// line and bit steps behind it are the bus code's own (hw/i2c_bits.h).
#include <cstdint>

namespace hw {

// Delay unit in microseconds; every driver stores its speed here first.
extern std::int32_t bus_speed;

inline constexpr int SEND_NACK = 0;   // master NACK after the byte, result 78
inline constexpr int SEND_ACK = 1;    // master ACK after the byte, result 65
inline constexpr int SEND_CHECK = 2;  // read the slave's acknowledge: 0 ack, 1 none

// Pin set-up: bus1_pins_init makes the selector, data and read-back pins of
// bus 1 ready (nothing for other buses); i2c_bus_init does that and then
// drives both lines of `bus` high.
void bus1_pins_init(std::uint8_t bus);
void i2c_bus_init(std::uint8_t bus);
// The selector lines of bus 1; other buses have none and ignore the call.
void i2c_select_group(std::uint8_t bus, std::uint8_t group);
void i2c_select_port(std::uint8_t bus, std::uint8_t port);
void i2c_delay(int n);

void i2c_start(std::uint8_t bus);
void i2c_stop(std::uint8_t bus);
// Sends a byte; with SEND_CHECK the result is the slave's acknowledge (0 ack,
// 1 none), otherwise the master acknowledges itself (65) or not (78).
int i2c_send(std::uint8_t bus, std::uint8_t byte, int mode);
// Reads a byte and acknowledges it (ack != 0) or not.
std::uint8_t i2c_read(std::uint8_t bus, int ack);
// Eight clocks of data and no ninth: for chips that need no acknowledge
// before the stop.
std::uint8_t i2c_read_bits(std::uint8_t bus);
// Releases the clock line high: the step before a repeated start.
void scl_high(std::uint8_t bus);
// The SHT71's own opening sequence in place of a start condition.
void sht_transmission_start(std::uint8_t bus);

// The microsecond count i2c_delay waits on: a wrapping unsigned 32-bit value.
// Tests may put their own source in; null restores the process default.
using DelayClock = std::uint32_t (*)();
void set_delay_clock(DelayClock clock);
// The wall clock as seconds x 1000000 + microseconds, wrapping: the default.
std::uint32_t delay_clock_now();
// 1000 x (second of the day) + microseconds / 10: a wait counts in 10 us
// steps and ends early when it spans a second boundary (the count falls).
std::uint32_t delay_clock_day();

// The bus as the dimmer controller's programs drive it: delays on
// delay_clock_day, and with `onboard_buses_only` (the dimmer daemon) only
// buses 0..2 exist, so a frame meant for a display bus goes nowhere.
void use_dimmer_bus_variant(bool onboard_buses_only);
// Back to the standard bus: all six buses, delays on delay_clock_now.
void use_standard_bus_variant();

}  // namespace hw
