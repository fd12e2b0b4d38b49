// diskgrind: checks a board's flash (or any directory's file system) by
// writing numbered test files, each synced, then reading them back and
// comparing every byte; prints the write and read throughput.
//
//   diskgrind DIR SIZE COUNT
//
// SIZE takes the suffixes k (1024) and M (1048576); MB/s counts 1048576
// bytes. The files are made new (an existing file of the same name is never
// overwritten) and removed at the end, after an error and on Ctrl-C too.
// Their content differs from file to file and from block to block, so a
// block written to the wrong place or a file read back from another shows as
// a mismatch. After each file's sync its pages are dropped from the cache,
// so the read-back comes from the medium where the file system allows it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;
constexpr std::size_t kChunk = 64 * 1024;
constexpr double kMiB = 1048576.0;
constexpr std::uint64_t kMaxCount = 1000000;

int usage() {
  std::fprintf(stderr,
               "usage: diskgrind DIR SIZE COUNT\n"
               "  writes COUNT files of SIZE bytes (suffix k = 1024, M = 1048576) into DIR,\n"
               "  each synced, reads them back, checks them and removes them\n");
  return kUsageError;
}

bool parse_number(const char* text, bool suffix_allowed, std::uint64_t& out) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0) return false;
  std::uint64_t unit = 1;
  if (suffix_allowed && (*end == 'k' || *end == 'K')) {
    unit = 1024;
    ++end;
  } else if (suffix_allowed && *end == 'M') {
    unit = 1024 * 1024;
    ++end;
  }
  if (*end != '\0' || v == 0 || v > UINT64_MAX / unit) return false;
  out = v * unit;
  return true;
}

volatile std::sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

// Eight bytes of the pattern for word `word` of file `file`: a mix of both
// numbers (splitmix64), so no two words of the run are alike in practice
// and the data does not compress.
std::uint64_t pattern(std::uint64_t file, std::uint64_t word) {
  std::uint64_t z = (file << 40) ^ word;
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The bytes [offset, offset + size) of file `file`; offset is a multiple of 8.
void fill(std::uint64_t file, std::uint64_t offset, unsigned char* out, std::size_t size) {
  std::uint64_t word = offset / 8;
  for (std::size_t i = 0; i < size; i += 8, ++word) {
    std::uint64_t v = pattern(file, word);
    std::memcpy(out + i, &v, std::min<std::size_t>(8, size - i));
  }
}

class Grind {
 public:
  Grind(std::string dir, std::uint64_t size, std::uint64_t count)
      : dir_(std::move(dir)), size_(size), count_(count), expect_(kChunk), got_(kChunk) {
    while (!dir_.empty() && dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    progress_tty_ = ::isatty(2) != 0;
  }
  ~Grind() { remove_files(); }

  // 0, 1 after an error (reported), kInterrupted when stopped.
  int run() {
    int rc = phase(true);
    if (rc == 0) rc = phase(false);
    if (rc == kInterrupted) std::fprintf(stderr, "diskgrind: interrupted; test files removed\n");
    return rc;
  }

  void remove_files() {
    for (const std::string& f : made_) ::unlink(f.c_str());
    made_.clear();
  }

 private:
  std::string name(std::uint64_t n) const {
    char text[32];
    std::snprintf(text, sizeof text, "/diskgrind-%06llu.dat", static_cast<unsigned long long>(n));
    return dir_ + text;
  }

  int fail(const char* what, const std::string& file) {
    int e = errno;
    end_progress();
    std::fprintf(stderr, "diskgrind: %s %s: %s\n", what, file.c_str(), std::strerror(e));
    return 1;
  }

  int phase(bool writing) {
    const char* label = writing ? "write" : "read";
    Clock::time_point start = Clock::now();
    last_progress_ = start;
    std::uint64_t bytes = 0;
    for (std::uint64_t n = 1; n <= count_; ++n) {
      if (g_stop != 0) return end_progress(), kInterrupted;
      int rc = writing ? write_file(n) : check_file(n);
      if (rc != 0) return rc;
      bytes += size_;
      progress(label, n, bytes, start);
    }
    end_progress();
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-5s %llu files of %llu bytes, %.2f MB in %.2f s: %.2f MB/s\n", label,
                static_cast<unsigned long long>(count_), static_cast<unsigned long long>(size_), bytes / kMiB, secs,
                secs > 0 ? bytes / kMiB / secs : 0.0);
    std::fflush(stdout);
    return 0;
  }

  int write_file(std::uint64_t n) {
    std::string file = name(n);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create", file);
    made_.push_back(file);
    for (std::uint64_t off = 0; off < size_;) {
      if (g_stop != 0) return ::close(fd), end_progress(), kInterrupted;
      std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - off));
      fill(n, off, expect_.data(), len);
      std::size_t done = 0;
      while (done < len) {
        ssize_t w = ::write(fd, expect_.data() + done, len - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          if (w == 0) errno = EIO;
          ::close(fd);
          return fail("cannot write", file);
        }
        done += static_cast<std::size_t>(w);
      }
      off += len;
    }
    if (::fsync(fd) != 0) {
      ::close(fd);
      return fail("cannot sync", file);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (::close(fd) != 0) return fail("cannot close", file);
    return 0;
  }

  int check_file(std::uint64_t n) {
    std::string file = name(n);
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open", file);
    int rc = compare(n, fd, file);
    ::close(fd);
    return rc;
  }

  // Reads the file chunk by chunk and compares each with the pattern.
  int compare(std::uint64_t n, int fd, const std::string& file) {
    std::uint64_t off = 0;
    while (off < size_) {
      if (g_stop != 0) return end_progress(), kInterrupted;
      std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - off));
      std::size_t got = 0;
      while (got < len) {
        ssize_t r = ::read(fd, got_.data() + got, len - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return fail("cannot read", file);
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
      }
      if (got < len) return mismatch(file, "is %llu bytes long, %llu were written", off + got, size_);
      fill(n, off, expect_.data(), len);
      if (std::memcmp(expect_.data(), got_.data(), len) != 0) {
        std::size_t i = 0;
        while (expect_[i] == got_[i]) ++i;
        return mismatch(file, "content differs at byte %llu", off + i);
      }
      off += len;
    }
    unsigned char extra;
    if (::read(fd, &extra, 1) > 0) return mismatch(file, "is longer than the %llu bytes written", size_);
    return 0;
  }

  template <typename... Numbers>
  int mismatch(const std::string& file, const char* format, Numbers... numbers) {
    end_progress();
    std::fprintf(stderr, "diskgrind: %s: ", file.c_str());
    std::fprintf(stderr, format, static_cast<unsigned long long>(numbers)...);
    std::fputc('\n', stderr);
    return 1;
  }

  // One line, rewritten in place on a terminal; otherwise a line a second.
  void progress(const char* label, std::uint64_t n, std::uint64_t bytes, Clock::time_point start) {
    Clock::time_point now = Clock::now();
    if (progress_tty_ ? now - last_progress_ < std::chrono::milliseconds(200) && n != count_
                      : now - last_progress_ < std::chrono::seconds(1) || n == count_) {
      return;
    }
    last_progress_ = now;
    double secs = std::chrono::duration<double>(now - start).count();
    std::fprintf(stderr, "%s%-5s %llu/%llu files, %.2f MB, %.2f MB/s%s", progress_tty_ ? "\r" : "", label,
                 static_cast<unsigned long long>(n), static_cast<unsigned long long>(count_), bytes / kMiB,
                 secs > 0 ? bytes / kMiB / secs : 0.0, progress_tty_ ? "\033[K" : "\n");
    shown_ = progress_tty_;
  }
  void end_progress() {
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
  }

  std::string dir_;
  std::uint64_t size_;
  std::uint64_t count_;
  std::vector<unsigned char> expect_, got_;
  std::vector<std::string> made_;
  bool progress_tty_ = false;
  bool shown_ = false;
  Clock::time_point last_progress_{};
};

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t size = 0, count = 0;
  if (argc != 4 || argv[1][0] == '\0' || !parse_number(argv[2], true, size) ||
      !parse_number(argv[3], false, count) || count > kMaxCount) {
    return usage();
  }
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  // A file size limit shows as an error on the file, not a killed program
  // that leaves its files behind.
  ::signal(SIGXFSZ, SIG_IGN);
  Grind grind(argv[1], size, count);
  return grind.run();
}
