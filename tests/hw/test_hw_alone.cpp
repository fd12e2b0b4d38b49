// Built from the hardware library and korvex_common only: nothing here may
// need the simulated board.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hw/gpio.h"
#include "hw/i2c.h"

namespace {

// A backend that records every access and shows one input pin high.
struct Recorder final : hw::Backend {
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  void store(std::uint8_t port, std::uint32_t offset, std::uint32_t mask) override {
    log->push_back("S" + std::to_string(port) + "/" + std::to_string(offset) + "=" + std::to_string(mask));
  }
  std::uint32_t load(std::uint8_t port, std::uint32_t offset, std::uint32_t pins) override {
    log->push_back("L" + std::to_string(port) + "/" + std::to_string(offset) + ":" + std::to_string(pins));
    return 1u << 7;
  }
  void flush() override { log->push_back("F"); }
};

// Each pin change is one store to the set or clear register, a read one
// load of the pin data status register; flushing reaches the backend.
TEST(HwAlone, GpioCallsReachTheInstalledBackend) {
  std::vector<std::string> log;
  hw::gpio_install(std::make_unique<Recorder>(&log));
  hw::gpio_write(hw::PIO_B, 3, 1);
  hw::gpio_write(hw::PIO_B, 3, 0);
  EXPECT_EQ(hw::gpio_read(hw::PIO_C, 7), 1);
  EXPECT_EQ(hw::gpio_read(hw::PIO_C, 6), 0);
  hw::gpio_flush_outputs();
  // A second mapping keeps the installed backend.
  hw::gpio_map_all();
  hw::gpio_write(hw::PIO_E, 31, 1);
  const std::vector<std::string> want = {"S1/48=8", "S1/52=8", "L2/60:128", "L2/60:64", "F", "S4/48=2147483648"};
  EXPECT_EQ(log, want);
  hw::gpio_install(nullptr);
}

// Without a backend the stores go nowhere and every pin reads 0.
TEST(HwAlone, WithoutBackendStoresGoNowhere) {
  ASSERT_EQ(hw::gpio_backend(), nullptr);
  hw::i2c_bus_init(0);
  hw::gpio_flush_outputs();
  EXPECT_EQ(hw::gpio_read(hw::PIO_A, 20), 0);
}

#if !defined(__arm__) && !defined(__aarch64__)
// Off the board the /dev/mem backend refuses to map the host's memory.
TEST(HwAlone, DevMemOffTheBoardCannotOpen) {
  EXPECT_EXIT(hw::gpio_map_all(), testing::ExitedWithCode(1), "^Cannot open /dev/mem\\.\n$");
}
#endif

}  // namespace
