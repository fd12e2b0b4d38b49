#pragma once
// The bit-banged I2C buses. Buses 0 and 2 are on-board, bus 1 is the external
// bus behind inverting drivers with 8 groups x 8 ports, buses 16..18 are
// transmit-only display buses. Timing is a busy-wait in units of bus_speed us.
#include <cstdint>

namespace hw {

// Delay unit in microseconds; every driver stores its speed here first.
extern std::int32_t bus_speed;

inline constexpr int SEND_NACK = 0;   // master NACK after the byte, result 78
inline constexpr int SEND_ACK = 1;    // master ACK after the byte, result 65
inline constexpr int SEND_CHECK = 2;  // read the slave's acknowledge: 0 ack, 1 none

void sda_high(std::uint8_t bus);
void sda_low(std::uint8_t bus);
void scl_high(std::uint8_t bus);
void scl_low(std::uint8_t bus);
void sda_output(std::uint8_t bus);
void scl_output(std::uint8_t bus);
void sda_release(std::uint8_t bus);
int sda_sample(std::uint8_t bus);

void bus1_pins_init(std::uint8_t bus);
void i2c_bus_init(std::uint8_t bus);
void i2c_select_group(std::uint8_t bus, std::uint8_t group);
void i2c_select_port(std::uint8_t bus, std::uint8_t port);
void i2c_delay(int n);

void i2c_start(std::uint8_t bus);
void i2c_stop(std::uint8_t bus);
void i2c_write_bits(std::uint8_t bus, std::uint8_t byte);
std::uint8_t i2c_read_bits(std::uint8_t bus);
int i2c_read_ack(std::uint8_t bus);
void i2c_master_ack(std::uint8_t bus);
void i2c_master_nack(std::uint8_t bus);
void sht_transmission_start(std::uint8_t bus);

int i2c_send(std::uint8_t bus, std::uint8_t byte, int mode);
std::uint8_t i2c_read(std::uint8_t bus, int ack);

// The microsecond count i2c_delay waits on: a wrapping unsigned 32-bit value.
// Tests may put their own source in; null restores the process default.
using DelayClock = std::uint32_t (*)();
void set_delay_clock(DelayClock clock);
// The wall clock as seconds x 1000000 + microseconds, wrapping.
std::uint32_t delay_clock_now();
// The earlier clock: 1000 x (second of the day) + microseconds / 10.
std::uint32_t delay_clock_earlier();

// The earlier revision of this layer, chosen at start by the programs that
// carry it: the earlier delay clock, and (dimmer daemon) buses 0..2 only.
void use_earlier_bus_revision(bool onboard_buses_only);
// Back to this revision (all six buses, the wall-clock delay count).
void use_current_bus_revision();

}  // namespace hw
