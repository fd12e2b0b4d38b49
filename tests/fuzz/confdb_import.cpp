// confdb's import lines. Every line of the input is parsed as an import
// line; a pair it yields must come back unchanged through a dump line. The
// input read as "TAG\0VALUE" is a pair to dump: when it may be stored, its
// dump line is one line without control bytes and imports as the same pair.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/confdb_lines.h"
#include "tests/fuzz/check.h"

namespace cl = korvex::confdb;

namespace {

void check_round_trip(const std::string& tag, const std::string& value) {
  std::string line = cl::dump_line(tag, value);
  for (unsigned char c : line) FUZZ_CHECK(c >= 0x20 || c == '\t');
  cl::ImportLine back = cl::parse_import_line(line + "\n");
  FUZZ_CHECK(back.kind == cl::ImportLine::Kind::pair);
  FUZZ_CHECK(back.tag == tag);
  FUZZ_CHECK(back.value == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  for (std::size_t pos = 0; pos < in.size();) {
    std::size_t end = in.find('\n', pos);
    end = end == std::string_view::npos ? in.size() : end + 1;
    cl::ImportLine line = cl::parse_import_line(in.substr(pos, end - pos));
    if (line.kind == cl::ImportLine::Kind::pair) {
      FUZZ_CHECK(!line.tag.empty() && line.value.size() <= cl::kMaxValue);
      FUZZ_CHECK(line.tag.find('\0') == std::string::npos && line.value.find('\0') == std::string::npos);
      check_round_trip(line.tag, line.value);
    }
    pos = end;
  }

  std::size_t nul = in.find('\0');
  if (nul == std::string_view::npos) return 0;
  std::string tag(in.substr(0, nul));
  std::string value(in.substr(nul + 1));
  if (value.find('\0') != std::string::npos || !cl::check_pair(tag, value).empty()) return 0;
  check_round_trip(tag, value);
  return 0;
}
