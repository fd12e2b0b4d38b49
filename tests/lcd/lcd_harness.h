#pragma once
// The LCD module model (sim/lcd_module.h) served in-process on a
// pseudo-terminal, for tests that want to see every byte the host sent and to
// press keys or upset the module at a chosen moment. simad serves the same
// model from a board-file line.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sim/lcd_module.h"
#include "sim/pty.h"

namespace korvex::test {

class LcdHarness {
 public:
  LcdHarness();
  ~LcdHarness();
  LcdHarness(const LcdHarness&) = delete;
  LcdHarness& operator=(const LcdHarness&) = delete;

  // Makes `path` (a file name in a test root) a link to the pseudo-terminal.
  void link_as(const std::string& path) const;

  // Every byte the host sent so far, and from a mark on.
  std::string wire() const;
  std::size_t wire_size() const;
  std::string wire_from(std::size_t mark) const;
  // Waits until the bytes from `mark` on are exactly `expected`.
  bool wait_wire(std::size_t mark, const std::string& expected,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  void press(std::uint8_t key);
  // As after power-up: 0x14 to everything until resynchronised.
  void lose_step();
  // What the glass shows of a line.
  std::string shown(int line) const;

 private:
  void run();

  sim::Pty pty_;
  mutable std::mutex mu_;
  sim::LcdModule model_;
  std::string wire_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace korvex::test
