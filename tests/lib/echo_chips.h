#pragma once
// Small chips that exist only for the bus and board tests, and a fixture that
// puts a board file written by the test behind the GPIO seam.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hw/gpio.h"
#include "hw/i2c.h"
#include "sim/board.h"
#include "sim/chip.h"

namespace korvex::test {

// A register chip at 0x50 + addr: the first byte written sets the pointer,
// the next ones fill registers from there; reads go on from the pointer.
// It keeps a log of what the decoder handed it.
class EchoChip : public sim::Chip {
 public:
  using Chip::Chip;
  void configure(const sim::Params& p) override {
    Chip::configure(p);
    for (int i = 0; i < 16; ++i) {
      std::string key = std::string("r").append(std::to_string(i));
      if (p.has(key)) regs[i] = static_cast<std::uint8_t>(p.integer(key));
    }
  }
  bool answers(std::uint8_t address7) const override { return address7 == 0x50 + where().addr; }
  bool on_address(bool read) override {
    log.push_back(read ? "R" : "W");
    fresh = true;
    return true;
  }
  bool on_write(std::uint8_t byte) override {
    char buf[8];
    std::snprintf(buf, sizeof buf, "w%02X", byte);
    log.push_back(buf);
    if (fresh) {
      ptr = byte & 15;
      fresh = false;
    } else {
      regs[ptr++ & 15] = byte;
      board().outputs_changed(*this);
    }
    return true;
  }
  std::uint8_t on_read() override { return regs[ptr++ & 15]; }
  void on_master_ack(bool ack) override { log.push_back(ack ? "A" : "N"); }
  void on_stop() override { log.push_back("P"); }
  void outputs(std::vector<std::pair<std::string, std::string>>& out) const override {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", regs[0]);
    out.emplace_back("r0", buf);
  }

  std::array<std::uint8_t, 16> regs{};
  std::uint8_t ptr = 0;
  bool fresh = false;
  std::vector<std::string> log;
};

// A chip with its own wire protocol: it records every line change it sees and
// pulls the data line low when told to.
class RawChip : public sim::Chip {
 public:
  using Chip::Chip;
  bool answers(std::uint8_t) const override { return false; }
  bool on_write(std::uint8_t) override { return false; }
  std::uint8_t on_read() override { return 0xFF; }
  bool raw_wire() const override { return true; }
  void on_lines(bool sda, bool scl) override { seen.emplace_back(sda, scl); }
  bool pulls_sda_low() const override { return pull; }

  std::vector<std::pair<bool, bool>> seen;
  bool pull = false;
};

inline void register_test_chips() {
  sim::register_chip_type("echo", [](sim::Board& b, const sim::Placement& w) -> std::unique_ptr<sim::Chip> {
    return std::make_unique<EchoChip>(b, w);
  });
  sim::register_chip_type("raw", [](sim::Board& b, const sim::Placement& w) -> std::unique_ptr<sim::Chip> {
    return std::make_unique<RawChip>(b, w);
  });
}

// A fresh board per test from the text given; the board file lives in a
// temporary directory removed afterwards.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_test_chips();
    char tmpl[] = "/tmp/korvex-board-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/board";
    hw::bus_speed = 0;
    hw::use_standard_bus_variant();
  }
  void TearDown() override {
    sim::install_board(nullptr);
    std::filesystem::remove_all(dir_);
  }

  // Writes the board file (under a new name, renamed into place) and, the
  // first time, puts a board on it behind the seam.
  void write_board(const std::string& text) {
    std::string tmp = path_ + ".new";
    {
      std::ofstream(tmp) << text;
    }
    std::filesystem::rename(tmp, path_);
  }
  sim::Board& use_board(const std::string& text) {
    write_board(text);
    sim::install_board(std::make_unique<sim::Board>(path_));
    return *sim::installed_board();
  }
  template <class T>
  T& chip(std::size_t i) {
    return dynamic_cast<T&>(*sim::installed_board()->chips().at(i));
  }
  std::string state() const {
    std::ifstream in(path_ + ".state");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  std::string path_;
};

}  // namespace korvex::test
