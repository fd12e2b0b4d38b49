// The command pipe decoder and the LCD packet, without a module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lcd/lcd_packet.h"
#include "lcd/lcm_command.h"

using namespace korvex::lcd;
using Kind = LcmCommand::Kind;

namespace {

// One decoder case: the text written to the command pipe, the kind the decoder must report, and
// the exact bytes the command must carry to the module, empty when nothing is to be sent.
struct CommandCase {
  std::string input;
  Kind kind;
  std::string bytes;
};

// Builds a string from the first `length` bytes of the command's byte array, so the comparison
// with the expected bytes goes byte for byte.
std::string sent(const LcmCommand& c) { return std::string(reinterpret_cast<const char*>(c.bytes), c.length); }

}  // namespace

TEST(LcmCommand, DecodesByPrefix) {
  // The Setpos rows show how the position byte is expected: "Setpos 0 0" gives 0x80, "Setpos 1 5"
  // gives 0xC5 = 0x80 + 0x40 + 5, and "Setpos 3 39" gives 0xE7 = 0xC0 + 39; Write sends each
  // character after its own 0x12.
  const CommandCase cases[] = {
      {"Clear\n", Kind::send, "\x10\x01"},
      {"Home\n", Kind::send, "\x10\x02"},
      {"Display on\n", Kind::send, "\x10\x0E"},
      {"Display onx\n", Kind::send, "\x10\x0E"},
      {"Display   off\n", Kind::send, "\x10\x08"},
      {"Display nocur\n", Kind::send, "\x10\x0C"},
      {"BKLight on\n", Kind::send, "\x10\x39"},
      {"BKLight off\n", Kind::send, "\x10\x38"},
      {"Setpos 1 5\n", Kind::send, "\x10\xC5"},
      {"Setpos 0 0\n", Kind::send, "\x10\x80"},
      {"Setpos 3 39\n", Kind::send, "\x10\xE7"},
      {"Write Hi!\n", Kind::send, "\x12H\x12i\x12!"},
      // The last byte read is taken for the newline, whatever it is.
      {"Write Hi", Kind::send, "\x12H"},
      {"Display\n", Kind::no_parameter, ""},
      {"Setpos  \n", Kind::no_parameter, ""},
      {"Write\n", Kind::no_parameter, ""},
      {"Display blink\n", Kind::nothing, ""},
      {"Setpos 1\n", Kind::nothing, ""},
      // Past column 39 the byte would be another instruction.
      {"Setpos 0 64\n", Kind::nothing, ""},
      {"Setpos 0 -1\n", Kind::nothing, ""},
      {"Reboot\n", Kind::nothing, ""},
      {"", Kind::nothing, ""},
  };
  // Each input is decoded on its own, and streaming the input into both checks makes a failing row
  // name itself in the output.
  for (const auto& c : cases) {
    LcmCommand cmd = decode_lcm_command(c.input.data(), c.input.size());
    EXPECT_EQ(cmd.kind, c.kind) << c.input;
    EXPECT_EQ(sent(cmd), c.bytes) << c.input;
  }
}

TEST(LcdPacket, BuildPadsAndCheckTakesNineteenCharacters) {
  // The field offsets are checked in raw bytes: after "admin" byte 5 is zero, the text is padded
  // with spaces to 16, and byte 57, the last of the 58 that panad expects, stays zero.
  LcdPacket p = build_lcd_packet("admin", "geheim", 1, "Hi");
  const auto* raw = reinterpret_cast<const unsigned char*>(&p);
  EXPECT_EQ(std::string(p.username, 5), "admin");
  EXPECT_EQ(raw[5], 0);
  EXPECT_EQ(p.line, '1');
  EXPECT_EQ(std::string(p.text, 16), "Hi              ");
  EXPECT_EQ(raw[57], 0);
  EXPECT_EQ(check_lcd_packet(p, "admin", "geheim"), PacketCheck::ok);
  EXPECT_EQ(check_lcd_packet(p, "admin", "other"), PacketCheck::bad_password);

  // Nineteen characters of text are cut to the 16 of a line, and the `end` field is still zero.
  LcdPacket long_text = build_lcd_packet("u", "p", 0, "0123456789abcdefXYZ");
  EXPECT_EQ(std::string(long_text.text, 16), "0123456789abcdef");
  EXPECT_EQ(long_text.end, 0);

  // Twenty characters fill the field; the daemon compares only nineteen.
  const char* twenty = "abcdefghijklmnopqrst";
  // Since only nineteen characters are compared, a twenty-character username fails against itself
  // yet passes against its first nineteen.
  LcdPacket full = build_lcd_packet(twenty, "p", 0, "x");
  EXPECT_EQ(check_lcd_packet(full, twenty, "p"), PacketCheck::bad_username);
  EXPECT_EQ(check_lcd_packet(full, "abcdefghijklmnopqrs", "p"), PacketCheck::ok);

  EXPECT_EQ(check_lcd_packet(build_lcd_packet("u", "p", 2, "x"), "u", "p"), PacketCheck::bad_line);
}
