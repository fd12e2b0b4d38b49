/*
 * Serves the LCD module model on a pseudo-terminal from a background thread. run() reads what the
 * host writes, records it in wire_, feeds it to the model and writes back whatever reply the model
 * produced. One mutex guards wire_ and the model, so press, lose_step and shown from the test
 * thread land between chunks.
 */
#include "tests/lcd/lcd_harness.h"

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/lib/process.h"

namespace korvex::test {

LcdHarness::LcdHarness() {
  if (!pty_.ok()) throw std::runtime_error("no pseudo-terminal");
  // The thread starts only after the terminal check, so a failed constructor leaves no thread to
  // join.
  thread_ = std::thread([this] { run(); });
}

LcdHarness::~LcdHarness() {
  stop_ = true;
  thread_.join();
}

void LcdHarness::link_as(const std::string& path) const {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::create_symlink(pty_.device(), path);
}

std::string LcdHarness::wire() const {
  std::lock_guard lock(mu_);
  return wire_;
}

std::size_t LcdHarness::wire_size() const {
  std::lock_guard lock(mu_);
  return wire_.size();
}

std::string LcdHarness::wire_from(std::size_t mark) const {
  std::lock_guard lock(mu_);
  return mark < wire_.size() ? wire_.substr(mark) : std::string();
}

bool LcdHarness::wait_wire(std::size_t mark, const std::string& expected, std::chrono::milliseconds timeout) const {
  return eventually([&] { return wire_from(mark) == expected; }, timeout);
}

void LcdHarness::press(std::uint8_t key) {
  std::lock_guard lock(mu_);
  model_.press(key);
}

void LcdHarness::lose_step() {
  std::lock_guard lock(mu_);
  model_.lose_step();
}

std::string LcdHarness::shown(int line) const {
  std::lock_guard lock(mu_);
  return model_.shown(line);
}

void LcdHarness::run() {
  while (!stop_) {
    pollfd pfd{pty_.master(), POLLIN, 0};
    // The 10 ms timeout bounds how long the destructor waits for the loop to see stop_. It also
    // lets model_.poll run when no bytes arrive.
    int ready = poll(&pfd, 1, 10);
    std::string out;
    {
      std::lock_guard lock(mu_);
      if (ready > 0) {
        std::uint8_t buf[256];
        ssize_t n = ::read(pty_.master(), buf, sizeof buf);
        if (n > 0) {
          wire_.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
          model_.on_bytes(buf, static_cast<std::size_t>(n), out);
        }
      }
      model_.poll(0, out);
    }
    // The reply is written outside the lock, so a slow terminal never blocks the test thread; a
    // failed write drops that reply.
    if (!out.empty() && ::write(pty_.master(), out.data(), out.size()) < 0) continue;
  }
}

}  // namespace korvex::test
