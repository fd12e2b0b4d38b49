#include "lcd/lcd_packet.h"

#include <cstring>
#include <string_view>

namespace korvex::lcd {

LcdPacket build_lcd_packet(const char* username, const char* password, int line, const char* text) {
  LcdPacket p;
  std::memset(&p, 0, sizeof p);
  std::memcpy(p.username, username, strnlen(username, kCredentialSize));
  std::memcpy(p.password, password, strnlen(password, kCredentialSize));
  p.line = static_cast<char>('0' + line);
  // A shorter text still overwrites the whole line.
  std::memset(p.text, ' ', kLineChars);
  std::memcpy(p.text, text, strnlen(text, kLineChars));
  return p;
}

namespace {
// The daemon takes at most 19 characters of a 20-byte field.
std::string_view credential(const char* field) { return {field, strnlen(field, kCredentialSize - 1)}; }
}  // namespace

PacketCheck check_lcd_packet(const LcdPacket& p, const char* username, const char* password) {
  if (credential(p.username) != username) return PacketCheck::bad_username;
  if (credential(p.password) != password) return PacketCheck::bad_password;
  if (p.line != '0' && p.line != '1') return PacketCheck::bad_line;
  return PacketCheck::ok;
}

}  // namespace korvex::lcd
