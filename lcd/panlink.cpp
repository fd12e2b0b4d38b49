// panlink: drives the LCD module for other programs through two named
// pipes. Commands written into /var/run/lcm_cmd go to the module; key
// presses of the module come out of /var/run/lcm_key as "UP", "DOWN", "RET"
// and "ESC" lines. Every write to the module is traced on standard output.
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/paths.h"
#include "lcd/lcm_command.h"
#include "lcd/lcm_port.h"

namespace {

using namespace korvex::lcd;

constexpr const char* kCommandPipe = "/var/run/lcm_cmd";
constexpr const char* kKeyPipe = "/var/run/lcm_key";
constexpr int kSelectSeconds = 10;
constexpr std::size_t kDiscard = 16;

struct Key {
  std::uint8_t code;
  const char* line;
};
constexpr Key kKeys[] = {{21, "UP\n"}, {22, "DOWN\n"}, {23, "RET\n"}, {24, "ESC\n"}};

struct State {
  korvex::UniqueFd cmd;
  korvex::UniqueFd key;
};

// Creates the FIFO or reuses an existing one. Something else under that
// name is not reused: writing keys into a plain file would fill the disk.
bool make_fifo(const char* path, const char* what) {
  std::string p = korvex::rooted(path);
  if (mkfifo(p.c_str(), 0700) == 0) return true;
  int err = errno;
  struct stat st;
  if (err == EEXIST && stat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return true;
  std::printf("Cannot create %s pipe: %s\n", what, std::strerror(err));
  return false;
}

// Opened read-write so that no open waits for a partner; stale bytes go.
bool open_fifo(const char* path, const char* what, korvex::UniqueFd& fd) {
  fd.reset(::open(korvex::rooted(path).c_str(), O_RDWR | O_NONBLOCK));
  if (!fd) {
    std::printf("Cannot open %s pipe: %s\n", what, std::strerror(errno));
    return false;
  }
  char stale[kDiscard];
  if (::read(fd.get(), stale, sizeof stale) < 0) {
    // Nothing waiting is the usual case.
  }
  return true;
}

void on_command(State& st, Port& lcd) {
  char buf[kCommandRead];
  ssize_t n = ::read(st.cmd.get(), buf, sizeof buf);
  if (n <= 0) return;
  LcmCommand cmd = decode_lcm_command(buf, static_cast<std::size_t>(n));
  switch (cmd.kind) {
    case LcmCommand::Kind::no_parameter:
      std::printf("Command no parameter\n");
      return;
    case LcmCommand::Kind::nothing:
      // Nothing was sent, so no acknowledge is due; a handshake here would
      // only switch the backlight on.
      return;
    case LcmCommand::Kind::send:
      lcd.send(cmd.bytes, cmd.length);
      lcd.check_ack();
      return;
  }
}

void on_key(State& st, Port& lcd) {
  sleep_ms(100);
  std::uint8_t code = 0;
  if (lcd.receive(&code, 1) == 0) return;
  for (const Key& k : kKeys) {
    if (k.code != code) continue;
    // Nobody reading and the pipe full: the key is lost, the driver goes on.
    if (::write(st.key.get(), k.line, std::strlen(k.line)) < 0) return;
    return;
  }
}

void loop(State& st, Port& lcd) {
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(lcd.fd(), &readable);
    FD_SET(st.cmd.get(), &readable);
    timeval timeout{kSelectSeconds, 0};
    int n = select(std::max(lcd.fd(), st.cmd.get()) + 1, &readable, nullptr, nullptr, &timeout);
    if (n < 0) {
      std::printf("Select error: %x\n", errno);
      continue;
    }
    if (n == 0) continue;
    if (FD_ISSET(st.cmd.get(), &readable)) on_command(st, lcd);
    if (FD_ISSET(lcd.fd(), &readable)) on_key(st, lcd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 3) {
    std::printf("Usage: %s [/dev/ttySx] \"Title\"\n", argv[0]);
    return -1;
  }
  const char* device = argv[1];
  std::uint8_t title[2 * kMaxText];
  std::size_t title_len = Port::text_pairs(argv[2], kLineChars, title);

  Port lcd(device, true);
  if (!lcd.valid()) return -1;
  State st;
  if (!make_fifo(kCommandPipe, "command") || !make_fifo(kKeyPipe, "key")) return -1;
  if (!open_fifo(kCommandPipe, "command", st.cmd) || !open_fifo(kKeyPipe, "key", st.key)) return -1;

  lcd.instruction(kClear);
  lcd.instruction(kHome);
  lcd.instruction(kDisplayNoCursor);
  sleep_ms(100);
  lcd.send(title, title_len);
  sleep_ms(100);
  std::uint8_t stale[kDiscard];
  lcd.receive(stale, sizeof stale);
  loop(st, lcd);
}
