#pragma once
// The LCD packet that panpost sends to panad: credentials, a line and 16
// characters of text, 58 bytes. Settings shared by both programs.
#include <cstddef>
#include <cstdint>

#include "lcd/lcm_port.h"

namespace korvex::lcd {

inline constexpr const char* kModelTag = "/sys/hardware/numeric_model";
inline constexpr long kLcdModel = 229;  // only the QM229 has the LCD
inline constexpr const char* kPortTag = "/control/lcd/server/udp_rx_port";
// The daemon expects these ...
inline constexpr const char* kRxUserTag = "/control/lcd/server/udp_rx_username";
inline constexpr const char* kRxPasswordTag = "/control/lcd/server/udp_rx_password";
// ... and the client sends these; a packet passes when both pairs agree.
inline constexpr const char* kUserTag = "/control/lcd/server/username";
inline constexpr const char* kPasswordTag = "/control/lcd/server/password";

inline constexpr std::size_t kCredentialSize = 20;

struct LcdPacket {
  char username[kCredentialSize];  // NUL-padded
  char password[kCredentialSize];  // NUL-padded
  char line;                       // '0' first line, '1' second line
  char text[kLineChars];           // padded with blanks
  char end;                        // 0
};
static_assert(sizeof(LcdPacket) == 58);
static_assert(offsetof(LcdPacket, password) == 20);
static_assert(offsetof(LcdPacket, line) == 40);
static_assert(offsetof(LcdPacket, text) == 41);
static_assert(offsetof(LcdPacket, end) == 57);

// panpost's packet: up to 20 characters of each credential, '0' + line (any
// line is sent as it is; the daemon rejects what is not 0 or 1), the first
// 16 characters of the text padded with blanks.
LcdPacket build_lcd_packet(const char* username, const char* password, int line, const char* text);

enum class PacketCheck { ok, bad_username, bad_password, bad_line };

// panad's checks, in order: at most 19 characters of each credential (up to
// the first NUL) must equal the settings exactly, and the line byte must be
// '0' or '1'.
PacketCheck check_lcd_packet(const LcdPacket& p, const char* username, const char* password);

}  // namespace korvex::lcd
