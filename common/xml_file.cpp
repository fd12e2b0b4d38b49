#include "common/xml_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/board_int.h"
#include "common/fd.h"
#include "common/paths.h"
#include "common/replace_file.h"

namespace korvex::xml {
namespace {

constexpr auto npos = std::string_view::npos;
// Below this a text cannot hold an element with a name and a value.
constexpr std::size_t kMinText = 8;

// Position of the mark "<tag>" (or "</tag>" when closing) at or after from.
// Usual marks are built on the stack and found with memmem; a tag too long
// for that buffer is matched in place, so any length is safe.
std::size_t find_mark(std::string_view text, std::string_view tag, bool closing, std::size_t from = 0) {
  if (from > text.size()) return npos;
  const std::size_t lead = closing ? 2 : 1;
  char mark[128];
  if (lead + tag.size() + 1 <= sizeof mark) {
    std::size_t len = 0;
    mark[len++] = '<';
    if (closing) mark[len++] = '/';
    if (!tag.empty()) std::memcpy(mark + len, tag.data(), tag.size());
    len += tag.size();
    mark[len++] = '>';
    if (text.size() - from < len) return npos;
    const void* hit = ::memmem(text.data() + from, text.size() - from, mark, len);
    return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  }
  for (std::size_t p = text.find('<', from); p != npos; p = text.find('<', p + 1)) {
    std::string_view rest = text.substr(p);
    if (rest.size() < lead + tag.size() + 1) return npos;
    if (closing && rest[1] != '/') continue;
    if (rest.substr(lead, tag.size()) == tag && rest[lead + tag.size()] == '>') return p;
  }
  return npos;
}

struct Element {
  long code = -2;  // as parse_xml
  std::string_view content;
};

// Both marks are searched from the start of the text, as every reader of
// these files has always done.
Element find_element(std::string_view text, std::string_view tag) {
  Element e;
  std::size_t open = find_mark(text, tag, false);
  if (open == npos) return e;
  std::size_t close = find_mark(text, tag, true);
  if (close == npos) {
    e.code = -3;
    return e;
  }
  std::size_t begin = open + tag.size() + 2;
  if (close < begin) {
    e.code = 0;
    return e;
  }
  e.content = text.substr(begin, close - begin);
  e.code = static_cast<long>(e.content.size());
  return e;
}

// The dotted lookup: each level searches inside the content found one level
// up; a level that finds nothing leaves an empty text, which the next level
// answers with -1. No copies, so a path of any depth is safe.
long lookup(std::string_view text, std::string_view path, std::string_view& content) {
  content = {};
  for (;;) {
    if (text.size() < kMinText || path.empty()) return -1;
    // A dot in the last place does not split.
    std::size_t dot = path.substr(0, path.size() - 1).find('.');
    if (dot == npos) {
      Element e = find_element(text, path);
      content = e.content;
      return e.code;
    }
    Element e = find_element(text, path.substr(0, dot));
    text = e.code > 0 ? e.content : std::string_view{};
    path = path.substr(dot + 1);
  }
}

// The short read (ReadForm::early): "tag" or "section.tag", missing is 0.
long lookup_early(std::string_view text, std::string_view path, std::string_view& content) {
  content = {};
  std::size_t dot = path.find('.');
  if (dot != npos) {
    Element section = find_element(text, path.substr(0, dot));
    if (section.code <= 0) return 0;
    text = section.content;
    path = path.substr(dot + 1);
  }
  Element e = find_element(text, path);
  if (e.code <= 0) return 0;
  content = e.content;
  return e.code;
}

long copy_out(long code, std::string_view content, char* out, std::size_t out_size) {
  if (out_size == 0) return code > 0 ? 0 : code;
  std::size_t n = code > 0 ? std::min(content.size(), out_size - 1) : 0;
  if (n > 0) std::memcpy(out, content.data(), n);
  out[n] = '\0';
  return code > 0 ? static_cast<long>(n) : code;
}

enum class FileRead { ok, unreadable, too_large };

// The whole file, NUL bytes included, when it has at most max bytes.
FileRead read_file(const std::string& path, std::string& text, std::size_t max) {
  text.clear();
  UniqueFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return FileRead::unreadable;
  FILE* f = file.get();
  char chunk[8192];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (text.size() + n > max) return FileRead::too_large;
    text.append(chunk, n);
  }
  if (std::ferror(f)) return FileRead::unreadable;
  return text.empty() ? FileRead::unreadable : FileRead::ok;
}

void say_unreadable(const char* file) {
  std::printf("ERROR: File \"%s\" konnte nicht gelesen werden oder ist leer.\n", file);
}

void say_too_large(const char* file) {
  std::printf("ERROR: File \"%s\" ist zu gross (max. %zu Bytes).\n", file, kWriteMax - 1);
}

// First element `tag` whose close mark follows its open mark. A writer that
// took the first close mark of the whole text, even one standing before the
// open mark, would copy the bytes between them twice.
struct Span {
  std::size_t open = npos, content = 0, close = 0, end = 0;
};
Span find_span(std::string_view text, std::string_view tag) {
  Span s;
  std::size_t open = find_mark(text, tag, false);
  if (open == npos) return s;
  std::size_t content = open + tag.size() + 2;
  std::size_t close = find_mark(text, tag, true, content);
  if (close == npos) return s;
  s.open = open;
  s.content = content;
  s.close = close;
  s.end = close + tag.size() + 3;
  return s;
}

void append_element(std::string& out, std::string_view tag, std::string_view value) {
  out.append("<").append(tag).append(">").append(value).append("</").append(tag).append(">");
}

// The text with the content of `tag` replaced, or the element appended with
// a newline when the text has none.
std::string with_element(std::string_view text, std::string_view tag, std::string_view value) {
  std::string out;
  Span s = find_span(text, tag);
  if (s.open == npos) {
    out.append(text);
    append_element(out, tag, value);
    out.push_back('\n');
    return out;
  }
  out.append(text.substr(0, s.open));
  append_element(out, tag, value);
  out.append(text.substr(s.end));
  return out;
}

// Where a dotted path splits into its first level and the rest, as the
// lookup splits it (a dot in the last place is part of the name).
std::size_t level_split(std::string_view path) {
  return path.empty() ? npos : path.substr(0, path.size() - 1).find('.');
}

// A new element for every level of the path, nested, around the value.
void append_levels(std::string& out, std::string_view path, std::string_view value) {
  std::size_t dot = level_split(path);
  if (dot == npos) {
    append_element(out, path, value);
    return;
  }
  std::string_view section = path.substr(0, dot);
  out.append("<").append(section).append(">\n");
  append_levels(out, path.substr(dot + 1), value);
  out.append("\n</").append(section).append(">");
}

// The text with the element at the dotted path set to value; each level
// that is missing is created at the end of the level above it, so a read of
// the same path finds the value.
std::string with_path(std::string_view text, std::string_view path, std::string_view value) {
  std::size_t dot = level_split(path);
  if (dot == npos) return with_element(text, path, value);
  std::string_view section = path.substr(0, dot);
  std::string out;
  Span s = find_span(text, section);
  if (s.open == npos) {
    out.append(text);
    append_levels(out, path, value);
    out.push_back('\n');
    return out;
  }
  std::string inner = with_path(text.substr(s.content, s.close - s.content), path.substr(dot + 1), value);
  out.append(text.substr(0, s.open));
  append_element(out, section, inner);
  out.append(text.substr(s.end));
  return out;
}

// Writes the text over the file itself: from the start, then cut to its
// length and synced. A reader may see a mix of old and new for that moment,
// which is why this is only the way for files a rename would harm.
bool write_in_place(const std::string& path, std::string_view text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return false;
  const char* data = text.data();
  std::size_t left = text.size();
  off_t at = 0;
  while (left > 0) {
    ssize_t n = ::pwrite(fd.get(), data, left, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<std::size_t>(n);
    at += n;
  }
  if (::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0 || ::fsync(fd.get()) != 0) return false;
  return ::close(fd.release()) == 0;
}

// Writes the new text beside the file and renames it over, so a reader never
// sees a half-written file and a full disk loses nothing. That is only done
// where the file comes out the same apart from its content: the writer may
// create files in the folder, the file has no second name a rename would
// cut off, and the new file gets the old one's owner, group and mode.
// Otherwise (a web-interface script that may write the file but not its
// folder, a daemon rewriting a file the web interface owns, a hard link)
// the file is written in place. A link is followed, not replaced. Each
// writer takes a temporary name of its own, so two programs rewriting the
// same file never share one temporary file.
bool rewrite_file(const std::string& path, std::string_view text) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) return false;
  struct stat st{};
  if (::access(target.c_str(), W_OK) != 0 || ::stat(target.c_str(), &st) != 0) return false;
  std::string folder = target.parent_path().string();
  if (st.st_nlink == 1 && ::access(folder.c_str(), W_OK | X_OK) == 0) {
    switch (replace_file(target.string(), text, {.like = &st, .exact_owner = true, .unique_temp = true})) {
      case Replace::ok:
        return true;
      case Replace::open_failed:
      case Replace::owner_differs:
        break;
      case Replace::write_failed:
      case Replace::rename_failed:
        return false;
    }
  }
  return write_in_place(target.string(), text);
}

}  // namespace
}  // namespace korvex::xml

using namespace korvex::xml;

long readfileinstring(const char* path, char* buffer, std::size_t size) {
  if (size == 0) return -2;
  korvex::UniqueFile f(std::fopen(korvex::rooted(path).c_str(), "rb"));
  if (!f) {
    buffer[0] = '\0';
    return -2;
  }
  std::size_t n = std::fread(buffer, 1, size - 1, f.get());
  buffer[n] = '\0';
  return static_cast<long>(n);
}

long parse_xml(const char* text, const char* tag, char* out, std::size_t out_size) {
  Element e = find_element(text, tag);
  return copy_out(e.code, e.content, out, out_size);
}

long parse_xml_recursive(const char* text, const char* path, char* out, std::size_t out_size) {
  std::string_view content;
  long code = lookup(text, path, content);
  return copy_out(code, content, out, out_size);
}

long read_xml(const char* file, const char* path, char* out, std::size_t out_size, ReadForm form) {
  const bool early = form == ReadForm::early;
  std::string text;
  // A file larger than the buffer is searched in its first part only.
  korvex::UniqueFile f(std::fopen(korvex::rooted(file).c_str(), "rb"));
  const bool opened = f != nullptr;
  if (opened) {
    text.resize((early ? kWriteMax : kReadMax) - 1);
    text.resize(std::fread(text.data(), 1, text.size(), f.get()));
  }
  std::string_view content;
  if (early) {
    if (!opened) return copy_out(-1, content, out, out_size);
    long code = lookup_early(text, path, content);
    return copy_out(code, content, out, out_size);
  }
  if (text.empty()) {
    say_unreadable(file);
    return copy_out(-1, content, out, out_size);
  }
  long code = lookup(text, path, content);
  return copy_out(code, content, out, out_size);
}

// The content is always followed by its close mark, whose '<' ends any
// number, so the numbers are read in place.
long lese_xml_int(const char* text, const char* path, long def) {
  std::string_view content;
  long code = lookup(text, path, content);
  if (code < 0) return def;
  if (code == 0) return 0;
  return korvex::atol32(content.data());
}

double lese_xml_float(const char* text, const char* path, double def) {
  std::string_view content;
  long code = lookup(text, path, content);
  if (code < 0) return def;
  if (code == 0) return 0.0;
  return std::atof(content.data());
}

long lese_xml_string(const char* text, const char* path, char* out, std::size_t out_size, const char* def) {
  std::string_view content;
  long code = lookup(text, path, content);
  if (code < 0 && out_size > 0) std::snprintf(out, out_size, "%s", def);
  else copy_out(code, content, out, out_size);
  return code;
}

long write_xml(const char* file, const char* path, const char* value) {
  // Tag files have no escaping: a '<' in a value could close or open an
  // element for every later reader, so such a value is never stored.
  if (std::strchr(value, '<') != nullptr) {
    std::printf("ERROR: Wert f\xFCr \"%s\" in \"%s\" enth\xE4lt '<' und wird nicht geschrieben.\n", path, file);
    return -4;
  }
  std::string old;
  std::string real = korvex::rooted(file);
  switch (read_file(real, old, kWriteMax - 1)) {
    case FileRead::unreadable:
      say_unreadable(file);
      return -1;
    case FileRead::too_large:
      // Cutting the file to the buffer and writing it back would lose its end.
      say_too_large(file);
      return -1;
    case FileRead::ok:
      break;
  }
  std::string_view p(path);
  std::string text = with_path(old, p, value);
  if (text.size() > kWriteMax - 1) {
    say_too_large(file);
    return -1;
  }
  // A damaged file can keep a read from finding what the write put there:
  // an open mark on the path without its close mark (the read takes the old
  // open mark and the new close mark), or a close mark before the first open
  // mark (the read answers empty). A write that would not read back is
  // refused and nothing is written.
  std::string_view check;
  long found = lookup(text, p, check);
  // A text too short for any lookup is "<t></t>" itself.
  if ((found < 0 && !(found == -1 && text.size() < kMinText)) || check != value) {
    std::printf("ERROR: Wert f\xFCr \"%s\" in \"%s\" w\xE4re nicht wieder lesbar, Datei bleibt unver\xE4ndert.\n", path,
                file);
    return -3;
  }
  if (!rewrite_file(real, text)) {
    std::printf("ERROR: Konnte Datei nicht zum Schreiben \xF6""ffnen !");
    return -2;
  }
  return static_cast<long>(std::strlen(value));
}

long schreibe_xml_int(const char* file, const char* path, long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld", value);
  return write_xml(file, path, text);
}

long schreibe_xml_float(const char* file, const char* path, double value) {
  // Wide enough for "%6.2f" of any double.
  char text[400];
  std::snprintf(text, sizeof text, "%6.2f", value);
  return write_xml(file, path, text);
}

long schreibe_xml_string(const char* file, const char* path, const char* value) {
  return write_xml(file, path, value);
}
