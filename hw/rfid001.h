#pragma once
// The RFID001 tag reader at 0x28. Every exchange is a command written to it
// (0x50, command, argument) followed by a one-byte answer (0x51, NACK):
//   0xAA 0xF0  poll: the answer is the status (0 no tag, 255 error)
//   0xB0 i     id byte i (0..8) of the tag
//   0xAB 0x00  release the tag
// The reader's firmware fixes the command bytes; the driver only sends them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t RFID001_WRITE_BYTE = 0x50;
inline constexpr std::uint8_t RFID001_READ_BYTE = 0x51;
inline constexpr std::uint8_t RFID_CMD_POLL = 0xAA;
inline constexpr std::uint8_t RFID_ARG_POLL = 0xF0;
inline constexpr std::uint8_t RFID_CMD_ID = 0xB0;
inline constexpr std::uint8_t RFID_CMD_RELEASE = 0xAB;
inline constexpr std::uint8_t RFID_ARG_RELEASE = 0x00;
inline constexpr int RFID_ID_BYTES = 9;  // the ninth is read and not used

inline constexpr std::size_t RFID_TEXT_BYTES = 17;  // 16 hex digits and the NUL
inline constexpr const char* RFID_NO_TAG_TEXT = "0000000000000000";
inline constexpr const char* RFID_NOT_FOUND_TEXT = "(not found)";

using RfidText = std::array<char, RFID_TEXT_BYTES>;

// Id bytes 7, 6, ..., 0 as lower-case hex pairs: the text of a tag.
RfidText rfid_id_text(const std::uint8_t* id);

// One transaction: the status (0 no tag, -1 status 255, -2 an id byte was
// not acknowledged) or READ_FAILED; the text of the tag goes into `text`.
std::int32_t rfid_read(std::uint8_t bus, RfidText& text);

// status / 100 with the tag text in `text` (at least 17 bytes: the text is
// cut to text_size - 1 characters), or NO_READING with "(not found)".
double s_rfid001_read(const Target& t, char* text, std::size_t text_size);

}  // namespace hw
