// panad: the LCD daemon of the QM229. Owns the LCD module on /dev/ttyS2,
// shows a banner, then writes the text of every valid 58-byte LCD packet
// that arrives on its UDP port to the packet's line. Nothing is answered to
// the sender; every message goes to standard output.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "common/config_store.h"
#include "common/fd.h"
#include "lcd/lcd_packet.h"
#include "lcd/lcm_port.h"

namespace {

using namespace korvex::lcd;

constexpr const char* kDevice = "/dev/ttyS2";
constexpr const char* kBanner = "** QM229 **";
constexpr long kPollMs = 200;
// Longer datagrams are cut to this and reported with it.
constexpr std::size_t kReceiveSize = 64;

struct Settings {
  std::uint16_t port = 0;
  char username[korvex::store::kValueSize] = {};
  char password[korvex::store::kValueSize] = {};
};

struct State {
  Settings settings;
  korvex::UniqueFd sock;
};

void read_settings(Settings& s) {
  s.port = static_cast<std::uint16_t>(lese_config_int_direkt(kPortTag));
  lese_config_string_direkt(kRxUserTag, s.username);
  lese_config_string_direkt(kRxPasswordTag, s.password);
}

bool open_socket(State& st) {
  st.sock.reset(socket(AF_INET, SOCK_DGRAM, 0));
  if (!st.sock) {
    std::printf("ERROR: Es konnte kein neuer UDP-Socket angelegt werden.\n");
    return false;
  }
  int flags = fcntl(st.sock.get(), F_GETFL, 0);
  if (flags < 0 || fcntl(st.sock.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    std::printf("ERROR: Socket konnte nicht auf non-blocking geschaltet werden.\n");
    return false;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(st.settings.port);
  if (bind(st.sock.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    std::printf("ERROR: Failed to bind server socket\n");
    return false;
  }
  return true;
}

void show(Port& lcd, const LcdPacket& p) {
  lcd.instruction_unchecked(p.line == '0' ? kLine0 : kLine1);
  lcd.text(p.text, kLineChars);
}

// Checks one datagram and reports what is wrong with it; true for a packet
// to show.
bool accept(const State& st, const char* buf, ssize_t n, const sockaddr_in& from, LcdPacket& p) {
  if (static_cast<std::size_t>(n) != sizeof(LcdPacket)) {
    std::printf("panad: Falsche Daten von %s: L\xE4nge nicht 58 Bytes sondern %d Bytes, Paket wird verworfen.\n",
                inet_ntoa(from.sin_addr), static_cast<int>(n));
    return false;
  }
  std::memcpy(&p, buf, sizeof p);
  switch (check_lcd_packet(p, st.settings.username, st.settings.password)) {
    case PacketCheck::bad_username:
      std::printf("panad: Username falsch.\n");
      return false;
    case PacketCheck::bad_password:
      std::printf("panad: Passwort falsch.\n");
      return false;
    case PacketCheck::bad_line:
      std::printf("ERROR: falsche Zeilennummer\n");
      return false;
    case PacketCheck::ok:
      return true;
  }
  return false;
}

// Empties the socket's queue in every pass, so a flood cannot hold back a
// real line for longer than one pass: every datagram is checked, and of the
// valid ones only the newest per line is written, since the module takes
// tens of milliseconds per line and an older text would be overwritten at
// once. The two lines are written in the order their newest packets came.
// A flood that outruns the loop is cut off after a bounded number of
// datagrams so the pass still ends and shows what it has.
void poll_once(State& st, Port& lcd) {
  constexpr int kMaxPerPass = 4096;
  LcdPacket newest[2];
  int arrival[2] = {-1, -1};
  for (int count = 0; count < kMaxPerPass; ++count) {
    char buf[kReceiveSize] = {};
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t n = recvfrom(st.sock.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) break;
    LcdPacket p;
    if (!accept(st, buf, n, from, p)) continue;
    int line = p.line == '0' ? 0 : 1;
    newest[line] = p;
    arrival[line] = count;
  }
  int first = arrival[0] <= arrival[1] ? 0 : 1;
  for (int line : {first, 1 - first}) {
    if (arrival[line] >= 0) show(lcd, newest[line]);
  }
}

}  // namespace

int main() {
  // Started in the background with its output in a file: every line counts.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (lese_config_int_direkt(kModelTag) != kLcdModel) return 0;
  State st;
  read_settings(st.settings);
  if (!open_socket(st)) return 1;

  Port lcd(kDevice, false);
  if (!lcd.valid()) return -1;
  lcd.instruction(kClear);
  lcd.instruction(kHome);
  lcd.instruction(kDisplayNoCursor);
  sleep_ms(100);
  lcd.text(kBanner, std::strlen(kBanner));

  std::printf("panad started. Listening to UDP port %d, Username:\"%s\", Password:\"%s\"\n", st.settings.port,
              st.settings.username, st.settings.password);
  for (;;) {
    // A pass waits for the socket rather than sleeping blind, so a burst is
    // taken as it comes and the queue does not stay full for a whole pass.
    pollfd pfd{st.sock.get(), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(kPollMs));
    poll_once(st, lcd);
  }
}
