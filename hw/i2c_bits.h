#pragma once
// The line and bit steps of the bit-banged buses. Private to the bus code
// (hw/i2c.cpp) and its tests; drivers use the byte-level calls of hw/i2c.h.
#include <cstdint>

#include "hw/i2c.h"

namespace hw {

// Line levels as the bus sees them; on bus 1 the inverting drivers turn
// "high" into a low pin.
void sda_high(std::uint8_t bus);
void sda_low(std::uint8_t bus);
void scl_low(std::uint8_t bus);
void sda_output(std::uint8_t bus);
void scl_output(std::uint8_t bus);
// Lets go of the data line so a slave can drive it.
void sda_release(std::uint8_t bus);
// The level of the data line (bus 1: on its read-back pin); 0 on a bus that
// cannot read it, 1 on a bus the board does not have.
int sda_sample(std::uint8_t bus);

void i2c_write_bits(std::uint8_t bus, std::uint8_t byte);
int i2c_read_ack(std::uint8_t bus);
void i2c_master_ack(std::uint8_t bus);
void i2c_master_nack(std::uint8_t bus);

}  // namespace hw
