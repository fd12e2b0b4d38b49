// panpost: hands one line of text to the LCD daemon. Called by tessad once
// per display line, by scripts or by hand: panpost <line> "<text>".
#include <cstdio>
#include <cstdlib>

#include "common/config_store.h"
#include "common/udp.h"
#include "lcd/lcd_packet.h"

using namespace korvex::lcd;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("USAGE: panpost line_number \"text\"\n");
    return 0;
  }
  int line = std::atoi(argv[1]);
  const char* text = argv[2];
  if (lese_config_int_direkt(kModelTag) != kLcdModel) return 0;

  auto port = static_cast<std::uint16_t>(lese_config_int_direkt(kPortTag));
  char username[korvex::store::kValueSize];
  char password[korvex::store::kValueSize];
  lese_config_string_direkt(kUserTag, username);
  lese_config_string_direkt(kPasswordTag, password);

  LcdPacket p = build_lcd_packet(username, password, line, text);
  udp_send(korvex::udp::kLoopback, port, &p, sizeof p);
  return 0;
}
