#pragma once
// The line format of `confdb dump` and `confdb import`: "TAG VALUE", one pair
// a line. Dump escapes what a line could not carry as it is, import undoes
// it, so a dump imported into a fresh database gives the same tags and
// values. Plain text (printable, no backslash) is written unchanged.
//
//   \\  backslash       \n  line feed       \r  carriage return
//   \t  tab             \xHH  any byte by its two hex digits
//
// Dump writes \xHH for the other control bytes and DEL, for a blank in a
// tag, for a '#' that starts a tag (it would read as a comment) and for a
// blank that starts a value (import skips the blanks after the tag).
#include <cstddef>
#include <string>
#include <string_view>

namespace korvex::confdb {

// Longer values would be stored whole but read back cut by every program.
inline constexpr std::size_t kMaxValue = 299;

// One pair as a dump line, without the line feed.
std::string dump_line(std::string_view tag, std::string_view value);

struct ImportLine {
  enum class Kind { skip, pair, bad };
  Kind kind = Kind::skip;
  std::string tag;
  std::string value;
  std::string why;  // for a bad line
};

// One import line, its line feed and carriage returns at the end allowed.
// Skipped: empty lines, blanks only, a first non-blank '#'. Bad: a control
// byte other than tab in the line (a NUL included), a broken escape, an
// escape giving NUL, an empty tag, a value over kMaxValue bytes.
ImportLine parse_import_line(std::string_view line);

// Empty when the pair may be stored, otherwise why not.
std::string check_pair(std::string_view tag, std::string_view value);

}  // namespace korvex::confdb
