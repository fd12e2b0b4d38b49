// panad's LCD packet. Any 58 bytes are checked against the daemon's
// credentials: a packet passes only with those credentials and line 0 or 1.
// And panpost's packet, built from credentials of at most 19 characters,
// a line 0 or 1 and any text, always passes and carries the text's first
// 16 characters padded with blanks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lcd/lcd_packet.h"
#include "tests/fuzz/check.h"

namespace lcd = korvex::lcd;

namespace {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "geheim";

std::string_view field(const char* f, std::size_t n) { return {f, strnlen(f, n)}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= sizeof(lcd::LcdPacket)) {
    lcd::LcdPacket p;
    std::memcpy(&p, data, sizeof p);
    if (lcd::check_lcd_packet(p, kUser, kPassword) == lcd::PacketCheck::ok) {
      FUZZ_CHECK(field(p.username, lcd::kCredentialSize - 1) == kUser);
      FUZZ_CHECK(field(p.password, lcd::kCredentialSize - 1) == kPassword);
      FUZZ_CHECK(p.line == '0' || p.line == '1');
    }
  }

  // user length, password length, line, then the texts one after another.
  if (size < 3) return 0;
  std::size_t ulen = data[0] % lcd::kCredentialSize;
  std::size_t plen = data[1] % lcd::kCredentialSize;
  int line = data[2] & 1;
  std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  if (rest.size() < ulen + plen) return 0;
  std::string user = rest.substr(0, ulen);
  std::string pass = rest.substr(ulen, plen);
  std::string text = rest.substr(ulen + plen);
  if (user.find('\0') != std::string::npos || pass.find('\0') != std::string::npos) return 0;
  lcd::LcdPacket p = lcd::build_lcd_packet(user.c_str(), pass.c_str(), line, text.c_str());
  FUZZ_CHECK(lcd::check_lcd_packet(p, user.c_str(), pass.c_str()) == lcd::PacketCheck::ok);
  FUZZ_CHECK(p.end == 0);
  std::string shown = text.substr(0, std::min(strnlen(text.c_str(), text.size()), lcd::kLineChars));
  shown.resize(lcd::kLineChars, ' ');
  FUZZ_CHECK(std::string_view(p.text, lcd::kLineChars) == shown);
  return 0;
}
