// colpeek xmlfilename: one read transaction with the dual-RGB controller.
// The result is not reported and the named file is left alone; the driver's
// own error lines go to the log.
#include <cstdint>
#include <cstdio>

#include "board_select/board_select.h"
#include "common/log.h"
#include "hw/dualrgb.h"
#include "hw/gpio.h"
#include "hw/i2c.h"

int main(int argc, char** argv) {
  (void)argv;
  if (argc != 2) {
    std::printf("USAGE: colpeek xmlfilename\n");
    return 0;
  }
  korvex::log::setup("./qm_i2c.log", 3, korvex::log::Form::plain);
  constexpr std::uint8_t kBus = 0;
  constexpr std::int32_t kSpeed = 3;
  board_select::map_gpio();
  hw::i2c_bus_init(kBus);
  hw::DualRgbData data{};
  hw::dualrgb_read(kBus, kSpeed, data);
  return 0;
}
