#include "tests/lib/root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace korvex::test {

std::string bin_dir() {
  const char* b = std::getenv("KORVEX_BIN");
  return b ? b : "build/bin";
}

std::string bin(std::string_view program) { return bin_dir() + "/" + std::string(program); }

std::string source_dir() {
  const char* s = std::getenv("KORVEX_SOURCE");
  return s ? s : ".";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TempRoot::TempRoot() : TempRoot(fs::temp_directory_path().string()) {}

TempRoot::TempRoot(const std::string& parent) {
  std::string tmpl = (fs::path(parent) / "korvex-root-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  for (const char* d : {"etc/korvexenv", "tmp", "www/reports", "dev", "usr/sbin", "var/run"}) {
    fs::create_directories(fs::path(dir_) / d);
  }
  std::ofstream(fs::path(dir_) / "dev/console").flush();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(bin_dir(), ec)) {
    if (e.is_regular_file()) fs::create_symlink(fs::absolute(e.path()), fs::path(dir_) / "usr/sbin" / e.path().filename());
  }
  if (const char* r = std::getenv("KORVEX_ROOT")) {
    had_root_ = true;
    old_root_ = r;
  }
  setenv("KORVEX_ROOT", dir_.c_str(), 1);
}

TempRoot::~TempRoot() {
  if (had_root_) {
    setenv("KORVEX_ROOT", old_root_.c_str(), 1);
  } else {
    unsetenv("KORVEX_ROOT");
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string TempRoot::path(std::string_view absolute) const { return dir_ + std::string(absolute); }

std::string TempRoot::read(std::string_view absolute) const { return slurp(path(absolute)); }

void TempRoot::write(std::string_view absolute, std::string_view text) const {
  fs::path p = path(absolute);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

bool TempRoot::exists(std::string_view absolute) const { return fs::exists(path(absolute)); }

}  // namespace korvex::test
