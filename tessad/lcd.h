#pragma once
// LCD status output: the logical sensors one after the other on the two-line
// display, through the LCD client.
#include <cstdint>

namespace tessad {

struct State;

inline constexpr const char* kPanpost = "/usr/sbin/panpost";

struct LcdState {
  std::int16_t countdown = 0;  // passes left before the next sensor
  std::int16_t current = 0;    // logical sensor on the display
};

// The unit the display appends to a value of this function code ("" for none).
const char* lcd_unit(int function);

// One pass of the display rotation.
void lcd_status_output(State& st);

}  // namespace tessad
