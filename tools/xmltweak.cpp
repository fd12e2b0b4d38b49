// xmltweak: reads or writes one value of a tag file for scripts and the web
// interface.
//   xmltweak FILE PATH 0          prints the value at PATH (dotted)
//   xmltweak FILE PATH FLAG VALUE writes VALUE when FLAG is not 0, else reads
// A negative result prints "ERROR <code>"; the exit status is the result.
#include <cstdio>
#include <cstdlib>

#include "common/xml_file.h"

namespace {

constexpr const char* kUsage =
    "ERROR: usage: xmltweak \"xml_filename\" \"xml_section.xml_tagname\" xml_read(0)write(1) (\"xml_filename\")";

// Room for the largest value a read can find.
char value[korvex::xml::kReadMax];

}  // namespace

int main(int argc, char** argv) {
  long result;
  const char* shown = value;
  if (argc == 4) {
    int flag = std::atoi(argv[3]);
    if (flag != 0) {
      std::printf("%s", kUsage);
      std::printf("3 parameters given (no data to write), but r/w-flag is %d instead of 0.\n", flag);
      return -1;
    }
    result = read_xml(argv[1], argv[2], value, sizeof value);
  } else if (argc == 5) {
    if (std::atoi(argv[3]) != 0) {
      result = write_xml(argv[1], argv[2], argv[4]);
      shown = argv[4];
    } else {
      result = read_xml(argv[1], argv[2], value, sizeof value);
    }
  } else {
    std::printf("%s", kUsage);
    return -1;
  }
  if (result < 0) {
    std::printf("ERROR %ld\n", result);
  } else {
    std::printf("%s\n", shown);
  }
  return static_cast<int>(result);
}
