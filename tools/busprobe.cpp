// busprobe r0 g0 b0 r1 g1 b1 dim0 dim1: writes one set of levels to the
// dual-RGB controller in the short frame (no white bytes, no checksum),
// bypassing the dimmer daemon.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board_select/board_select.h"
#include "common/log.h"
#include "hw/dualrgb.h"
#include "hw/gpio.h"
#include "hw/i2c.h"

namespace {

constexpr int kValues = 8;
constexpr std::uint8_t kEnablePin = 15;  // PE15, high while the tool talks to the controller
constexpr std::uint8_t kBus = 0;
constexpr std::int32_t kSpeed = 3;

// A decimal conversion cut to its low 8 bits, as the bench has always typed them.
std::uint8_t byte_arg(const char* text) { return static_cast<std::uint8_t>(std::strtol(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != kValues + 1) {
    std::printf("USAGE: busprobe r0 g0 b0 r1 g1 b1 dim0 dim1 \n");
    return 0;
  }
  std::uint8_t v[kValues];
  for (int i = 0; i < kValues; ++i) v[i] = byte_arg(argv[i + 1]);
  korvex::log::setup("./qm_i2c.log", 3, korvex::log::Form::plain);

  board_select::map_gpio();
  hw::gpio_make_output(hw::PIO_E, kEnablePin);
  hw::gpio_write(hw::PIO_E, kEnablePin, 1);
  hw::i2c_bus_init(kBus);
  // The line has never had its closing parenthesis.
  std::printf("qm_i2c_chip_dualrgb_write(0,3,%d,%d,%d,%d,%d,%d,%d,%d\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6],
              v[7]);
  std::fflush(stdout);
  hw::dualrgb_write_short(kBus, kSpeed, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  hw::gpio_write(hw::PIO_E, kEnablePin, 0);
  return 0;
}
