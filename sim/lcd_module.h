#pragma once
// The serial LCD module of the QM229: a 2x16 character display behind a small
// controller that speaks byte pairs at 9600 baud. The host sends 0x10 +
// instruction or 0x12 + character; the module answers a read that completed
// a pair (or a run of pairs) with 0x11. Out of step, as after power-up, it
// answers everything with 0x14 until it sees the resynchronisation
// 0x10 0x00 0x39. Its four keys send one code byte each.
//
// The display side is the character controller's memory: two lines of 40
// characters, of which the glass shows the first 16; set-address, clear,
// home and display on/off are followed, everything else changes nothing
// that shows.
//
// Board file: serial lcd dev=/dev/ttyS2 [out_of_step=1] [silent=1]
//             [garbled=1] [key=up|down|ret|esc|<code>] [presses=<n>]
#include <array>
#include <cstdint>
#include <string>

#include "sim/peer.h"

namespace sim {

class LcdModule : public SerialPeer {
 public:
  static constexpr std::uint8_t kInstruction = 0x10;
  static constexpr std::uint8_t kCharacter = 0x12;
  static constexpr std::uint8_t kAck = 0x11;
  static constexpr std::uint8_t kOutOfStep = 0x14;
  static constexpr int kColumns = 16;     // what the glass shows of a line
  static constexpr int kLineRam = 40;     // what the controller keeps of a line
  static constexpr int kLine1Address = 0x40;
  // Key codes of the module's keys.
  static constexpr std::uint8_t kKeyUp = 21;
  static constexpr std::uint8_t kKeyDown = 22;
  static constexpr std::uint8_t kKeyReturn = 23;
  static constexpr std::uint8_t kKeyEscape = 24;

  LcdModule();

  void configure(const PeerSettings& settings) override;
  void on_bytes(const std::uint8_t* data, std::size_t n, std::string& reply) override;
  void poll(std::uint64_t now_ms, std::string& send) override;
  // line0, line1 (what the glass shows, quoted) and display (on, off).
  void outputs(std::vector<std::pair<std::string, std::string>>& out) const override;

  // A key pressed: its code goes out with the next poll().
  void press(std::uint8_t code);
  // As after power-up: 0x14 to everything until resynchronised.
  void lose_step();

  bool out_of_step() const { return out_of_step_; }
  bool display_on() const { return display_on_; }
  // The 16 characters of a line as the glass shows them (blanks while the
  // display is off), raw bytes.
  std::string shown(int line) const;

  // "up", "ret", "23", "0x17" -> the code; -1 for anything else.
  static int key_code(const std::string& text);
  // The text in double quotes with '"', '\' and bytes outside printable
  // ASCII escaped (\" \\ \xNN), so blanks at either end stay visible and the
  // state file stays plain ASCII.
  static std::string quoted(const std::string& text);

 private:
  void instruction(std::uint8_t c);
  void character(std::uint8_t c);
  void send(std::string& out, std::uint8_t byte) const;

  std::array<std::array<std::uint8_t, kLineRam>, 2> ram_{};
  int line_ = 0;
  int column_ = 0;
  bool display_on_ = false;  // the controller powers up dark
  bool out_of_step_ = false;
  int prefix_ = -1;          // first byte of a pair in progress
  std::uint32_t tail_ = 0;   // the last three bytes, for the resynchronisation

  bool configured_ = false;
  bool silent_ = false;
  bool garbled_ = false;
  bool out_of_step_knob_ = false;
  int key_ = -1;
  long presses_ = 0;
  std::string keys_due_;
};

}  // namespace sim
