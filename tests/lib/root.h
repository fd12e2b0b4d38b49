#pragma once
// A temporary controller root for a test: etc/korvexenv, tmp, www/reports,
// dev/console (a plain file) and usr/sbin with links to the built programs.
// While it lives, KORVEX_ROOT points at it; the directory is removed after.
// The tests and the benchmarks share it.
#include <string>
#include <string_view>

namespace korvex::test {

class TempRoot {
 public:
  // Made in the system's temporary directory, or in `parent` (the history
  // benchmark writes its files in /dev/shm so the disk does not time them).
  TempRoot();
  explicit TempRoot(const std::string& parent);
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& dir() const { return dir_; }
  // "/tmp/x" -> "<root>/tmp/x".
  std::string path(std::string_view absolute) const;
  // Whole file as text ("" when missing); write replaces the file.
  std::string read(std::string_view absolute) const;
  void write(std::string_view absolute, std::string_view text) const;
  bool exists(std::string_view absolute) const;

 private:
  std::string dir_;
  std::string old_root_;
  bool had_root_ = false;
};

// Directory of the built programs (KORVEX_BIN, set by ctest).
std::string bin_dir();
// Full path of a built program.
std::string bin(std::string_view program);
// The source tree (KORVEX_SOURCE, set by ctest).
std::string source_dir();

// Reads a whole file; "" when it cannot be opened.
std::string slurp(const std::string& path);

}  // namespace korvex::test
