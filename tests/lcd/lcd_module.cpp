/*
 * Emulates an LCD module's serial handshake on a pseudo-terminal. A background thread reads each
 * chunk the host writes, and take() records it in wire_ and answers with at most one byte. In
 * step, bytes go in pairs, 0x10 or 0x12 followed by any byte, and a completed pair earns 0x11.
 * After lose_step every chunk draws 0x14 until 0x10 0x00 0x39 arrive in order. Keys from press
 * travel the other way, written straight onto the master.
 */
#include "tests/lcd/lcd_module.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/lib/process.h"

namespace korvex::test {

namespace {
constexpr std::uint8_t kAck = 0x11;
constexpr std::uint8_t kOutOfStep = 0x14;
// Compared with tail_, whose low 24 bits hold the last three bytes received, so the sequence may
// span chunks.
constexpr std::uint32_t kResync = 0x100039;  // 0x10 0x00 0x39
}  // namespace

LcdModule::LcdModule() {
  master_.reset(posix_openpt(O_RDWR | O_NOCTTY));
  if (!master_ || grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0)
    throw std::runtime_error("no pseudo-terminal");
  device_ = ptsname(master_.get());
  // The slave is opened here and held, and raw mode keeps the line discipline from echoing or
  // rewriting bytes in either direction.
  slave_.reset(::open(device_.c_str(), O_RDWR | O_NOCTTY));
  if (!slave_) throw std::runtime_error("cannot open " + device_);
  termios t{};
  tcgetattr(slave_.get(), &t);
  cfmakeraw(&t);
  tcsetattr(slave_.get(), TCSANOW, &t);
  thread_ = std::thread([this] { run(); });
}

LcdModule::~LcdModule() {
  stop_ = true;
  thread_.join();
}

void LcdModule::link_as(const std::string& path) const {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::create_symlink(device_, path);
}

std::string LcdModule::wire() const {
  std::lock_guard lock(mu_);
  return wire_;
}

std::size_t LcdModule::wire_size() const {
  std::lock_guard lock(mu_);
  return wire_.size();
}

std::string LcdModule::wire_from(std::size_t mark) const {
  std::lock_guard lock(mu_);
  return mark < wire_.size() ? wire_.substr(mark) : std::string();
}

bool LcdModule::wait_wire(std::size_t mark, const std::string& expected, std::chrono::milliseconds timeout) const {
  return eventually([&] { return wire_from(mark) == expected; }, timeout);
}

void LcdModule::press(std::uint8_t key) {
  if (::write(master_.get(), &key, 1) != 1) throw std::runtime_error("cannot send a key");
}

void LcdModule::lose_step() {
  std::lock_guard lock(mu_);
  out_of_step_ = true;
  // Clearing prefix_ drops a half-received pair, so counting restarts cleanly after
  // resynchronisation.
  prefix_ = -1;
}

void LcdModule::take(const char* bytes, std::size_t n) {
  std::uint8_t answer = 0;
  {
    std::lock_guard lock(mu_);
    bool pair = false;
    bool resynced = false;
    for (std::size_t i = 0; i < n; ++i) {
      auto b = static_cast<std::uint8_t>(bytes[i]);
      wire_.push_back(static_cast<char>(b));
      // For example, receiving 0x10, 0x00, 0x39 leaves tail_ at 0x100039, whatever came before.
      tail_ = ((tail_ << 8) | b) & 0xFFFFFF;
      if (out_of_step_) {
        if (tail_ == kResync) {
          out_of_step_ = false;
          resynced = true;
          prefix_ = -1;
        }
        // While out of step, bytes only feed tail_; any bytes after the resync in the same chunk
        // are paired normally.
        continue;
      }
      if (prefix_ < 0) {
        if (b == 0x10 || b == 0x12) prefix_ = b;
      } else {
        pair = true;
        prefix_ = -1;
      }
    }
    // There is one answer per chunk. Two pairs in one read still draw a single 0x11. A lone 0x10
    // draws none until its partner arrives in a later chunk.
    if (out_of_step_) {
      answer = kOutOfStep;
    } else if (pair || resynced) {
      answer = kAck;
    }
  }
  if (answer != 0 && ::write(master_.get(), &answer, 1) != 1) return;
}

void LcdModule::run() {
  while (!stop_) {
    pollfd pfd{master_.get(), POLLIN, 0};
    if (poll(&pfd, 1, 10) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(master_.get(), buf, sizeof buf);
    if (n > 0) take(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace korvex::test
