// The tag-file lookup and write. Input: file text, NUL, path, NUL, value.
// Any text is looked up along any path (the read side never goes past its
// buffers). Then the text is written to a file, the value is written at the
// path, and when the helper accepts the write a read of the same path
// returns the value, through any number of levels; names are kept to what
// a tag file can hold (no '<', '>' or NUL in names). A value with a '<' is
// refused and leaves the file as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/xml_file.h"
#include "tests/fuzz/check.h"

namespace {

std::string file_name() {
  static const std::string name = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/korvex-fuzz-xml-" + std::to_string(getpid()) + ".xml";
  }();
  return name;
}

bool plain_name(std::string_view s) {
  return !s.empty() && s.find_first_of(std::string_view("<>.\0", 4)) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t a = in.find('\0');
  if (a == std::string_view::npos) return 0;
  std::size_t b = in.find('\0', a + 1);
  if (b == std::string_view::npos) return 0;
  std::string text(in.substr(0, a));
  std::string path(in.substr(a + 1, b - a - 1));
  std::string value(in.substr(b + 1));

  static char out[korvex::xml::kReadMax];
  parse_xml_recursive(text.c_str(), path.c_str(), out, sizeof out);
  parse_xml(text.c_str(), path.c_str(), out, 64);

  bool accepted_path = true;
  for (std::string_view rest(path);;) {
    std::size_t dot = rest.find('.');
    accepted_path = accepted_path && plain_name(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // A NUL ends the C string the writer gets; the rest never reaches it.
  if (!accepted_path || value.find('\0') != std::string::npos) return 0;

  const std::string file = file_name();
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  long written = write_xml(file.c_str(), path.c_str(), value.c_str());
  if (value.find('<') != std::string::npos) {
    FUZZ_CHECK(written == -4);
    std::string after;
    if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
      char chunk[4096];
      std::size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) after.append(chunk, n);
      std::fclose(f);
    }
    FUZZ_CHECK(after == text);
  } else if (written >= 0) {
    FUZZ_CHECK(written == static_cast<long>(value.size()));
    long got = read_xml(file.c_str(), path.c_str(), out, sizeof out);
    // "<t></t>" alone is shorter than any text a lookup searches (-1), and
    // its empty content is what was written.
    FUZZ_CHECK(got == static_cast<long>(value.size()) || (value.empty() && got == -1));
    FUZZ_CHECK(std::string_view(out) == value);
  }
  std::remove(file.c_str());
  return 0;
}
