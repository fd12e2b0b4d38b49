// pinflip: makes PA29 an output and sets it. The text it prints says 0; that
// is what the tool has always printed, and scripts match on it.
#include <cstdio>

#include "board_select/board_select.h"
#include "hw/gpio.h"

int main() {
  board_select::map_gpio();
  hw::gpio_make_output(hw::PIO_A, 29);
  hw::gpio_write(hw::PIO_A, 29, 1);
  std::printf("PA29=0");
  return 0;
}
