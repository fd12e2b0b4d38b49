#pragma once
// The read of chips that answer their read address with two bytes, MSB
// first, with no register pointer to set first (the LM75 on its power-up
// pointer, the HDI0811 and DSDX015A2R pressure sensors): start, the read
// address, MSB with acknowledge, LSB without, stop.
#include <cstdint>

namespace hw {

// The 16-bit word, or READ_FAILED after logging `no_ack` (level 3) when the
// address is not acknowledged, or `no_data` when both bytes are 0xFF
// (nothing drove the bus). The retrying wrapper ends a failed transaction.
std::int32_t read_word(std::uint8_t bus, std::uint8_t address8_read, const char* no_ack, const char* no_data);

}  // namespace hw
