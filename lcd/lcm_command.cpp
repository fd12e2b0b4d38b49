/*
 * Turns one read of the command pipe into bytes for the LCD module. Parameterless words are
 * matched first, then the table of words that take a parameter. For those, the blanks after the
 * word are skipped and the rest, line end included, goes to that word's decoder. A word followed
 * only by a line end yields no_parameter, and anything unmatched yields the default nothing.
 */
#include "lcd/lcm_command.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace korvex::lcd {

namespace {

struct Choice {
  const char* word;
  std::uint8_t instruction;
};

constexpr Choice kDisplay[] = {{"on", kDisplayCursor}, {"off", kDisplayOff}, {"nocur", kDisplayNoCursor}};
constexpr Choice kBacklight[] = {{"on", kFunctionSetExt}, {"off", kFunctionSet}};

bool starts_with(const char* buf, std::size_t n, const char* word) {
  std::size_t len = std::strlen(word);
  return n >= len && std::memcmp(buf, word, len) == 0;
}

LcmCommand instruction(std::uint8_t c) {
  LcmCommand cmd;
  cmd.kind = LcmCommand::Kind::send;
  cmd.bytes[0] = kInstruction;
  cmd.bytes[1] = c;
  cmd.length = 2;
  return cmd;
}

template <std::size_t N>
LcmCommand choose(const char* param, std::size_t n, const Choice (&choices)[N]) {
  for (const Choice& c : choices) {
    if (starts_with(param, n, c.word)) return instruction(c.instruction);
  }
  return {};
}

LcmCommand set_position(const char* param, std::size_t n) {
  std::string text(param, n);  // sscanf needs a terminated string
  int line = 0, column = 0;
  // Only the column is range-checked; any line other than 0 means the second line, so "1 5" and "7
  // 5" both give 0xC5.
  if (std::sscanf(text.c_str(), "%d %d", &line, &column) != 2 || column < 0 || column > kMaxColumn) return {};
  return instruction(static_cast<std::uint8_t>((line == 0 ? kLine0 : kLine1) + column));
}

LcmCommand write_text(const char* param, std::size_t n) {
  LcmCommand cmd;
  cmd.kind = LcmCommand::Kind::send;
  // For "Write Hi\n" the parameter is "Hi\n" and n is 3, so the two characters give 0x12 'H' 0x12
  // 'i', length 4.
  cmd.length = Port::text_pairs(param, n - 1, cmd.bytes);  // the last byte is the newline
  return cmd;
}

}  // namespace

LcmCommand decode_lcm_command(const char* buf, std::size_t n) {
  // These are checked before the table, so "Clear" and "Home" take no parameter and ignore
  // whatever follows them.
  if (starts_with(buf, n, "Clear")) return instruction(kClear);
  if (starts_with(buf, n, "Home")) return instruction(kHome);

  struct WithParameter {
    const char* word;
    LcmCommand (*decode)(const char* param, std::size_t n);
  };
  static constexpr WithParameter kWords[] = {
      {"Display", [](const char* p, std::size_t k) { return choose(p, k, kDisplay); }},
      {"BKLight", [](const char* p, std::size_t k) { return choose(p, k, kBacklight); }},
      {"Setpos", set_position},
      {"Write", write_text},
  };
  for (const WithParameter& w : kWords) {
    if (!starts_with(buf, n, w.word)) continue;
    std::size_t at = std::strlen(w.word);
    while (at < n && buf[at] == ' ') ++at;
    // Nothing but the line end after the word: the parameter is missing.
    std::size_t end = n;
    // The newline, and a carriage return before it, are trimmed only for this test; the decoder
    // still receives them.
    if (end > at && buf[end - 1] == '\n') --end;
    if (end > at && buf[end - 1] == '\r') --end;
    if (end == at) {
      LcmCommand cmd;
      cmd.kind = LcmCommand::Kind::no_parameter;
      return cmd;
    }
    return w.decode(buf + at, n - at);
  }
  return {};
}

}  // namespace korvex::lcd
