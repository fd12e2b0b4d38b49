#pragma once
// The serial LCD module: 9600 baud 8N1, raw. The host sends byte pairs,
// 0x10 + instruction or 0x12 + character; the module answers a pair, or a
// run of pairs, with 0x11, and answers the handshake with 0x14 when it is
// out of step (after power-up).
#include <cstddef>
#include <cstdint>

#include "common/fd.h"

namespace korvex::lcd {

inline constexpr std::uint8_t kInstruction = 0x10;
inline constexpr std::uint8_t kCharacter = 0x12;
inline constexpr std::uint8_t kAck = 0x11;
inline constexpr std::uint8_t kOutOfStep = 0x14;

// Display controller instructions.
inline constexpr std::uint8_t kClear = 0x01;
inline constexpr std::uint8_t kHome = 0x02;
inline constexpr std::uint8_t kDisplayOff = 0x08;
inline constexpr std::uint8_t kDisplayNoCursor = 0x0C;
inline constexpr std::uint8_t kDisplayCursor = 0x0E;
inline constexpr std::uint8_t kFunctionSet = 0x38;
inline constexpr std::uint8_t kFunctionSetExt = 0x39;  // also the handshake
inline constexpr std::uint8_t kLine0 = 0x80;           // + column
inline constexpr std::uint8_t kLine1 = 0xC0;           // + column

// Characters of a display line as the programs fill it.
inline constexpr std::size_t kLineChars = 16;
// Longest text written in one go (a command pipe read holds at most 32 bytes,
// a packet 16 characters).
inline constexpr std::size_t kMaxText = 64;

class Port {
 public:
  // Opens the device (the path goes through the root) read-write, without
  // becoming its controlling terminal, sets the line up raw with reads that
  // never block, and does the handshake. On failure prints
  // "Error opening device %s, exiting\n" and the port is not valid().
  // With trace, every write is shown on standard output as "Buf[n]=0x..,".
  Port(const char* device, bool trace);

  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }

  // One write of the bytes, traced.
  void send(const std::uint8_t* bytes, std::size_t n);
  // Whatever the module sent, up to n bytes; 0 when nothing waits.
  std::size_t receive(std::uint8_t* buf, std::size_t n);

  // 0x10 0x39, 1 s, read; on 0x14 resynchronise with 0x10 0x00 0x39.
  void handshake();
  // 100 ms, then read the answer; anything but 0x11 (or nothing) means the
  // module lost step, so it gets the handshake.
  void check_ack();
  // An instruction pair followed by the acknowledge check.
  void instruction(std::uint8_t c);
  // An instruction pair alone (cursor moves before a text are not checked).
  void instruction_unchecked(std::uint8_t c);
  // The characters up to `len` or the first NUL as pairs in one write, then
  // 100 ms and a read whose content does not matter.
  void text(const char* text, std::size_t len);

  // The pairs of a text, as text() sends them; returns the byte count.
  static std::size_t text_pairs(const char* text, std::size_t len, std::uint8_t* out /* 2 * kMaxText */);

 private:
  bool setup_line();

  korvex::UniqueFd fd_;
  bool trace_;
};

void sleep_ms(long ms);

}  // namespace korvex::lcd
