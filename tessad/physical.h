#pragma once
// Physical sensors: the chips and modules on the buses, their input and
// output channels, the load from the configuration database and writing one
// sensor back.
#include <array>
#include <cstdint>

#include "common/values.h"

namespace tessad {

struct State;

struct InputChannel {
  std::int16_t mapto_sensor = -1;
  std::int16_t function = 0;
  std::int16_t mapto_math_enabled = 0;
  double add1 = 0.0;
  double multiply1 = 1.0;
  double add2 = 0.0;
  double multiply2 = 1.0;
  // The last raw reading in its three forms.
  double raw_float = korvex::VALUE_UNSET;
  std::int32_t raw_int = korvex::VALUE_UNSET_INT;
  char raw_text[80] = "-2048000.01";
};

struct OutputChannel {
  std::int16_t out_value_command = 0;
  std::int32_t out_value_int = 0;  // the commanded value the write step sends
  double out_value_float = 0.0;    // always a whole number
  char out_value_string[80] = "-2048000.01";
  std::int16_t mapfrom_actor = -1;
};

struct PhysicalSensor {
  std::int16_t enabled = 0;
  char name[40] = "";
  char comment[80] = "";
  std::int16_t chipid = 0;
  char chipname[20] = "";
  std::int16_t chipaddress = 0;
  std::int16_t channels = 0;
  std::int16_t outchannels = 0;
  std::int16_t bus = 0;
  std::int16_t group = 0;
  std::int16_t port = 0;
  std::int16_t speed = 0;
  std::int16_t priority = 0;
  std::int16_t qm217_typ = 0;
  std::array<InputChannel, korvex::MAX_CHANNELS> in{};
  std::array<OutputChannel, korvex::MAX_CHANNELS> out{};
};

// Presets every channel of every sensor (no mapping, no correction, raw
// values unset).
void init_channel_tables(State& st);

// Loads "/control/sensors_i2c/..." (acknowledging flag_sensorsettings);
// returns the number of enabled sensors.
long load_physical_sensors(State& st);

// Writes sensor c and its 8 channels back; raises max_sensors to c + 1 when
// it does not cover c.
void write_physical_sensor(State& st, int c);

}  // namespace tessad
