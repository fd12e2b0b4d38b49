// segmake: creates the six shared-memory segments before any program of the
// suite starts (mode 0666, every record unset, counters 0), or removes them
// with -r. Segments that exist already are left as they are.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/shm.h"

namespace {

constexpr int kUsageError = 2;

int usage() {
  std::fprintf(stderr,
               "usage: segmake [-r]\n"
               "  creates the shared-memory segments 42001 to 42006; -r removes them\n");
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  bool remove = false;
  if (argc == 2 && std::strcmp(argv[1], "-r") == 0) {
    remove = true;
  } else if (argc != 1) {
    return usage();
  }
  int status = 0;
  for (const auto& s : korvex::shm::kSegments) {
    std::string error;
    bool ok = remove ? korvex::shm::remove(s.id, error) : korvex::shm::create(s.id, error);
    if (!ok) {
      std::fprintf(stderr, "segmake: %s\n", error.c_str());
      status = 1;
    }
  }
  return status;
}
