#pragma once
// The commands of the LCD command pipe, one per read of at most 32 bytes:
// a word, blanks, a parameter. Words and parameters match by prefix with the
// length of the table's word, so "Display onx" counts as "Display on".
//
//   Clear                   0x10 0x01
//   Home                    0x10 0x02
//   Display on|off|nocur    0x10 0x0E | 0x10 0x08 | 0x10 0x0C
//   BKLight on|off          0x10 0x39 | 0x10 0x38
//   Setpos <line> <column>  0x10, 0x80 + column (line 0) or 0xC0 + column
//   Write <text>            0x12 + character per character, the text being
//                           everything up to the last byte read (the newline)
#include <cstddef>
#include <cstdint>

#include "lcd/lcm_port.h"

namespace korvex::lcd {

inline constexpr std::size_t kCommandRead = 32;
// A cursor position beyond the 40 columns of a display line would turn into
// another instruction (0x80 + 64 is 0xC0, the next line; more wraps into the
// character-generator address), so such a Setpos sends nothing.
inline constexpr int kMaxColumn = 39;

struct LcmCommand {
  enum class Kind {
    send,          // bytes to the module, then the acknowledge check
    no_parameter,  // the word needs a parameter and none came
    nothing,       // unknown word or a parameter that matches no entry
  };
  Kind kind = Kind::nothing;
  std::uint8_t bytes[2 * kMaxText] = {};
  std::size_t length = 0;
};

LcmCommand decode_lcm_command(const char* buf, std::size_t n);

}  // namespace korvex::lcd
