#include "sim/lcd_module.h"

#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {

constexpr std::uint32_t kResync = 0x100039;  // 0x10 0x00 0x39

struct NamedKey {
  const char* name;
  std::uint8_t code;
};
constexpr NamedKey kKeyNames[] = {{"up", LcdModule::kKeyUp},
                                  {"down", LcdModule::kKeyDown},
                                  {"ret", LcdModule::kKeyReturn},
                                  {"esc", LcdModule::kKeyEscape}};

}  // namespace

LcdModule::LcdModule() {
  for (auto& line : ram_) line.fill(' ');
}

int LcdModule::key_code(const std::string& text) {
  for (const NamedKey& k : kKeyNames) {
    if (text == k.name) return k.code;
  }
  if (text.empty()) return -1;
  char* end = nullptr;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  long v = std::strtol(text.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || v < 0 || v > 255) return -1;
  return static_cast<int>(v);
}

void LcdModule::configure(const PeerSettings& settings) {
  const Params& p = settings.params;
  silent_ = p.integer("silent") != 0;
  garbled_ = p.integer("garbled") != 0;
  // Losing step happens when the knob turns on (or the module appears with
  // it), not on every re-read of a file that still says so.
  bool lose = p.integer("out_of_step") != 0;
  if (lose && !out_of_step_knob_) lose_step();
  out_of_step_knob_ = lose;

  // A key that changes is pressed once; a rising count presses the key that
  // many times. What the file says when the module appears is history.
  int key = p.has("key") ? key_code(p.text("key")) : -1;
  long presses = p.integer("presses");
  if (configured_ && key >= 0) {
    long times = key != key_ ? 1 : 0;
    if (p.has("presses") && presses > presses_) times = presses - presses_;
    for (long i = 0; i < times && i < 256; ++i) press(static_cast<std::uint8_t>(key));
  }
  key_ = key;
  presses_ = presses;
  configured_ = true;
}

void LcdModule::press(std::uint8_t code) { keys_due_.push_back(static_cast<char>(code)); }

void LcdModule::lose_step() {
  out_of_step_ = true;
  prefix_ = -1;
}

void LcdModule::send(std::string& out, std::uint8_t byte) const {
  if (silent_) return;
  out.push_back(static_cast<char>(garbled_ ? static_cast<std::uint8_t>(~byte) : byte));
}

void LcdModule::on_bytes(const std::uint8_t* data, std::size_t n, std::string& reply) {
  bool pair = false;
  bool resynced = false;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = data[i];
    tail_ = ((tail_ << 8) | b) & 0xFFFFFF;
    if (out_of_step_) {
      if (tail_ == kResync) {
        out_of_step_ = false;
        prefix_ = -1;
        resynced = true;
      }
      continue;
    }
    if (prefix_ < 0) {
      if (b == kInstruction || b == kCharacter) prefix_ = b;
      continue;
    }
    if (prefix_ == kInstruction) {
      instruction(b);
    } else {
      character(b);
    }
    prefix_ = -1;
    pair = true;
  }
  if (out_of_step_) {
    send(reply, kOutOfStep);
  } else if (pair || resynced) {
    send(reply, kAck);
  }
}

void LcdModule::poll(std::uint64_t now_ms, std::string& out) {
  (void)now_ms;
  for (char k : keys_due_) send(out, static_cast<std::uint8_t>(k));
  keys_due_.clear();
}

void LcdModule::instruction(std::uint8_t c) {
  if ((c & 0x80) != 0) {  // set display RAM address
    int address = c & 0x7F;
    line_ = address >= kLine1Address ? 1 : 0;
    column_ = (address - kLine1Address * line_) % kLineRam;
  } else if ((c & 0xF8) == 0x08) {  // display on/off control: 0000 1 D C B
    display_on_ = (c & 0x04) != 0;
  } else if (c == 0x01) {  // clear
    for (auto& line : ram_) line.fill(' ');
    line_ = column_ = 0;
  } else if (c == 0x02 || c == 0x03) {  // home
    line_ = column_ = 0;
  }
  // Function set, entry mode, shifts and the character generator RAM change
  // nothing the glass shows of the programs' texts.
}

void LcdModule::character(std::uint8_t c) {
  ram_[static_cast<std::size_t>(line_)][static_cast<std::size_t>(column_)] = c;
  if (++column_ == kLineRam) {  // the address runs on into the other line
    column_ = 0;
    line_ ^= 1;
  }
}

std::string LcdModule::shown(int line) const {
  if (!display_on_ || line < 0 || line > 1) return std::string(kColumns, ' ');
  const auto& ram = ram_[static_cast<std::size_t>(line)];
  return std::string(ram.begin(), ram.begin() + kColumns);
}

std::string LcdModule::quoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

void LcdModule::outputs(std::vector<std::pair<std::string, std::string>>& out) const {
  out.emplace_back("line0", quoted(shown(0)));
  out.emplace_back("line1", quoted(shown(1)));
  out.emplace_back("display", display_on_ ? "on" : "off");
}

}  // namespace sim
