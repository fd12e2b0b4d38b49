// pinpoke: drives PD15 high, lets go of it and reports the level it falls to,
// inverted: 1 when something holds the pin low. The value is also the exit
// status, so a shell script can test it directly.
#include <unistd.h>

#include <cstdio>

#include "board_select/board_select.h"
#include "hw/gpio.h"

int main() {
  board_select::map_gpio();
  hw::gpio_make_output(hw::PIO_D, 15);
  hw::gpio_write(hw::PIO_D, 15, 1);
  hw::gpio_make_input(hw::PIO_D, 15);
  ::usleep(1000);
  const int value = hw::gpio_read(hw::PIO_D, 15) != 0 ? 0 : 1;
  std::printf("%d\n", value);
  return value;
}
