/*
 * Turns a tag and value into one "TAG VALUE" text line and parses such lines back. dump_line
 * passes each side through escape(), which writes named escapes for backslash, line feed, carriage
 * return and tab, and \xHH for other control bytes and for blanks and '#' where they would move
 * the split. parse_import_line first rejects raw control bytes, then splits at the first run of
 * blanks, undoes each side with unescape() and checks the pair with check_pair. A pair that
 * check_pair accepts and that holds no NUL byte reads back exactly as written.
 */
#include "support/confdb_lines.h"

#include <cstdio>

namespace korvex::confdb {
namespace {

// Only space and tab separate fields; other whitespace counts as part of a field.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

void append_hex(std::string& out, unsigned char c) {
  char buf[5];
  // Always a backslash, an 'x' and two upper-case digits, which fit the five-byte buffer with its
  // terminator; 0x7F gives \x7F.
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out += buf;
}

// `tag`: blanks separate the tag from the value and a leading '#' makes a
// comment, so both are escaped there; in a value only a leading blank is.
std::string escape(std::string_view s, bool tag) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The named escapes come first and skip the check below, so a tab inside a tag becomes \t, not
    // \x09.
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    // Example: tag "#a b" gives \x23a\x20b, but value " x#" gives \x20x#, because in a value only
    // a first blank is escaped and '#' stays plain. Bytes from 0x80 upward pass unchanged.
    bool special = c < 0x20 || c == 0x7F || (tag && c == ' ') || (i == 0 && (tag ? c == '#' : c == ' '));
    if (special) {
      append_hex(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hex_digit(char c) {
  // Returns -1 for a non-hex character. Both letter cases are accepted, although escape() writes
  // upper case.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes escape(); false with the reason for a broken escape or a NUL.
bool unescape(std::string_view s, std::string& out, std::string& why) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // The pre-increment steps onto the escape letter; reaching the end means the field ends in a
    // lone backslash.
    if (++i == s.size()) {
      why = "a backslash ends the field (write \\\\ for a backslash)";
      return false;
    }
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // Each digit is bounds-checked on its own, so "\x4" at the end of a field fails instead of
        // reading past it.
        int hi = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          why = "\\x needs two hex digits";
          return false;
        }
        if (hi == 0 && lo == 0) {
          why = "\\x00 (a NUL byte) cannot be stored";
          return false;
        }
        // Example: \x7F gives hi 7 and lo 15, so byte 127. Adding 2 lands on the last digit, and
        // the loop's increment then moves past it.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        why = std::string("unknown escape \\") + s[i] + " (write \\\\ for a backslash)";
        return false;
    }
  }
  return true;
}

}  // namespace

// parse_import_line splits at this one space. escape() leaves no raw blank in the tag and none at
// the start of the value, so the split lands here.
std::string dump_line(std::string_view tag, std::string_view value) {
  return escape(tag, true) + ' ' + escape(value, false);
}

std::string check_pair(std::string_view tag, std::string_view value) {
  if (tag.empty()) return "the tag is empty";
  // Only the value's length is limited: with kMaxValue 299, a 300-byte value is refused with both
  // numbers in the message.
  if (value.size() > kMaxValue) {
    return "the value for " + std::string(tag) + " is " + std::to_string(value.size()) + " characters long; at most " +
           std::to_string(kMaxValue) + " can be read back";
  }
  // The empty string means success; parse_import_line tests for exactly that.
  return "";
}

ImportLine parse_import_line(std::string_view line) {
  ImportLine r;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A raw control byte (a NUL above all) would cut or bend the line; the
  // escapes carry such bytes instead.
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // Tab is allowed because it separates fields. DEL and bytes above 0x7F are not refused here.
    if (c < 0x20 && c != '\t') {
      char buf[80];
      // Columns count from 1: a 0x01 byte as the third character reports column 3.
      std::snprintf(buf, sizeof buf, "control byte 0x%02X in column %zu (write it as \\x%02X)", c, i + 1, c);
      r.kind = ImportLine::Kind::bad;
      r.why = buf;
      return r;
    }
  }
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  // Blank-only lines and '#' lines keep the default kind skip, with an empty tag and value.
  if (start == line.size() || line[start] == '#') return r;
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end])) ++end;
  std::size_t v = end;
  while (v < line.size() && is_blank(line[v])) ++v;
  // Set to bad first, so each early return below reports bad, with why already filled by unescape
  // or check_pair.
  r.kind = ImportLine::Kind::bad;
  if (!unescape(line.substr(start, end - start), r.tag, r.why)) return r;
  // The value runs to the end of the line, so blanks inside it or at its end are kept.
  if (!unescape(line.substr(v), r.value, r.why)) return r;
  r.why = check_pair(r.tag, r.value);
  if (r.why.empty()) r.kind = ImportLine::Kind::pair;
  return r;
}

}  // namespace korvex::confdb
