/*
 * Drives the serial LCD module. The constructor opens the device, sets the line raw with reads
 * that never block, and does the handshake. Each later exchange sends byte pairs, sleeps, and then
 * reads whatever has arrived. check_ack repeats the handshake when the acknowledge is missing or
 * wrong.
 */
#include "lcd/lcm_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/paths.h"

namespace korvex::lcd {

namespace {
// The module's answers fit in 16 bytes; one read takes all that waits.
constexpr std::size_t kAnswerSize = 16;
constexpr std::size_t kTraceShown = 16;
// Input flags of the line as the module has always been driven.
constexpr tcflag_t kInputFlags = 0x0A04;
}  // namespace

void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Port::Port(const char* device, bool trace) : trace_(trace) {
  fd_.reset(::open(korvex::rooted(device).c_str(), O_RDWR | O_NOCTTY | O_SYNC));
  // A failed open, or a line setting that tcsetattr rejects, ends here with no handshake.
  if (!fd_ || !setup_line()) {
    std::printf("Error opening device %s, exiting\n", device);
    fd_.reset();
    return;
  }
  handshake();
}

bool Port::setup_line() {
  // Pending output is written out before the settings change.
  tcdrain(fd_.get());
  termios t;
  std::memset(&t, 0, sizeof t);
  t.c_iflag = kInputFlags;
  // PARENB and CSTOPB stay clear after the memset, giving no parity and one stop bit.
  t.c_cflag = B9600 | CS8 | CREAD | CLOCAL;
  t.c_oflag = 0;
  t.c_lflag = 0;
  // Reads return at once with whatever waits: the loops never block on the line.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return tcsetattr(fd_.get(), TCSANOW, &t) == 0;
}

void Port::send(const std::uint8_t* bytes, std::size_t n) {
  if (trace_) {
    std::printf("Buf[%d]=", static_cast<int>(n));
    // Buf[n] shows the full count, but at most 16 bytes are listed.
    for (std::size_t i = 0; i < n && i < kTraceShown; ++i) std::printf("0x%02X,", bytes[i]);
    std::printf("\n");
  }
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd_.get(), bytes + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    // A write of 0, or an error other than EINTR, drops the bytes not yet written.
    if (w <= 0) return;  // a dead line shows up as a missing acknowledge
    done += static_cast<std::size_t>(w);
  }
}

std::size_t Port::receive(std::uint8_t* buf, std::size_t n) {
  ssize_t r;
  do {
    r = ::read(fd_.get(), buf, n);
  } while (r < 0 && errno == EINTR);
  // An error and an empty line both come back as 0.
  return r > 0 ? static_cast<std::size_t>(r) : 0;
}

void Port::handshake() {
  const std::uint8_t hello[] = {kInstruction, kFunctionSetExt};
  send(hello, sizeof hello);
  sleep_ms(1000);
  std::uint8_t answer[kAnswerSize];
  // answer[0] is looked at only when something was read.
  if (receive(answer, sizeof answer) > 0 && answer[0] == kOutOfStep) {
    const std::uint8_t resync[] = {kInstruction, 0x00, kFunctionSetExt};
    send(resync, sizeof resync);
    // Takes the module's answer to the resync off the line.
    receive(answer, sizeof answer);
  }
}

void Port::check_ack() {
  sleep_ms(100);
  std::uint8_t answer[kAnswerSize];
  if (receive(answer, sizeof answer) == 0 || answer[0] != kAck) handshake();
}

void Port::instruction_unchecked(std::uint8_t c) {
  const std::uint8_t pair[] = {kInstruction, c};
  send(pair, sizeof pair);
}

void Port::instruction(std::uint8_t c) {
  instruction_unchecked(c);
  check_ack();
}

std::size_t Port::text_pairs(const char* text, std::size_t len, std::uint8_t* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < len && i < kMaxText && text[i] != '\0'; ++i) {
    out[n++] = kCharacter;
    out[n++] = static_cast<std::uint8_t>(text[i]);
  }
  return n;
}

void Port::text(const char* text, std::size_t len) {
  std::uint8_t pairs[2 * kMaxText];
  send(pairs, text_pairs(text, len, pairs));
  sleep_ms(100);
  std::uint8_t answer[kAnswerSize];
  // Reading here takes the text's answer off the line, so it is not left waiting for the next
  // read.
  receive(answer, sizeof answer);
}

}  // namespace korvex::lcd
