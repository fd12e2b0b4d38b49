#pragma once
// The serial LCD module, emulated on the far side of a pseudo-terminal: it
// records every byte the host sends, answers each read that completes a
// byte pair with 0x11, answers everything with 0x14 while it is out of step
// until it sees the resynchronisation 0x10 0x00 0x39, and sends key codes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "common/fd.h"

namespace korvex::test {

class LcdModule {
 public:
  LcdModule();
  ~LcdModule();
  LcdModule(const LcdModule&) = delete;
  LcdModule& operator=(const LcdModule&) = delete;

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

 private:
  void run();
  void take(const char* bytes, std::size_t n);

  korvex::UniqueFd master_;
  korvex::UniqueFd slave_;  // held open so the master never sees a hang-up
  std::string device_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::string wire_;
  bool out_of_step_ = false;
  int prefix_ = -1;  // first byte of a pair in progress
  std::uint32_t tail_ = 0;
  std::thread thread_;
};

}  // namespace korvex::test
