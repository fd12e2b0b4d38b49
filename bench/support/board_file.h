#pragma once
// A board file in /tmp for a driver benchmark, removed with the state and
// lock files the simulated board leaves beside it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

class BoardFile {
 public:
  explicit BoardFile(const char* lines) {
    char tmpl[] = "/tmp/bench_board_XXXXXX";
    const int fd = mkstemp(tmpl);
    path_ = tmpl;
    if (fd >= 0) {
      (void)!write(fd, lines, std::strlen(lines));
      close(fd);
    }
  }
  ~BoardFile() {
    std::remove(path_.c_str());
    std::remove((path_ + ".state").c_str());
    std::remove((path_ + ".state.lock").c_str());
  }
  BoardFile(const BoardFile&) = delete;
  BoardFile& operator=(const BoardFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace bench
