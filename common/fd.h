#pragma once
// Owned file handles: a descriptor (socket, serial port, FIFO) or a stdio
// stream, closed when it goes out of scope, on every path.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace korvex {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// An owned stdio stream; null when fopen failed.
using UniqueFile = std::unique_ptr<std::FILE, FileClose>;

}  // namespace korvex
