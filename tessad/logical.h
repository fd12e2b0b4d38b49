#pragma once
// Logical sensors: the 128 values the rest of the system sees, their
// configuration, and what the copy step keeps between passes.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/values.h"

namespace tessad {

struct State;

inline constexpr int kMetaSources = 4;
inline constexpr int kMathSteps = 4;
inline constexpr const char* kMathTraceFile = "/www/reports/sensor_math.txt";

// Math operations of one step.
enum MathOp : std::int16_t { kMathAssign = 0, kMathAdd = 1, kMathSub = 2, kMathMul = 3, kMathDiv = 4 };

struct LogicalSensor {
  std::int16_t function = 0;  // > 0: configured
  char name[40] = "(unused)";
  char comment[80] = "";
  std::int16_t qm217_typ = 0;
  // The current value in its three forms.
  double value_float = korvex::VALUE_UNSET;
  std::int32_t value_int = korvex::VALUE_UNSET_INT;
  char value_text[80] = "-2048000.01";
  // The start value as configured.
  double start_float = korvex::VALUE_UNSET;
  std::int32_t start_int = korvex::VALUE_UNSET_INT;
  char start_text[80] = "-2048000.01";
  double limit_min = 10.0;
  double limit_max = 85.0;
  double display_min = -20.0;
  double display_max = 125.0;
  double minimum = 2048000.02;
  double maximum = -2048000.02;
  // Graph settings.
  char background[20] = "000000";
  char grid[20] = "404040";
  char graph[20] = "FFFF00";
  std::int16_t line = 0;
  std::int16_t meta_enabled = 0;
  std::array<std::int16_t, kMetaSources> meta{-1, -1, -1, -1};
  std::array<std::int16_t, kMetaSources> meta_line{-1, -1, -1, -1};
  char meta_graph[kMetaSources][20] = {"FFFF00", "FFFF00", "FFFF00", "FFFF00"};
  // Up to four arithmetic steps on the sensor's own value.
  std::int16_t math_enabled = 0;
  std::array<std::int16_t, kMathSteps> math_op{-1, -1, -1, -1};
  std::array<std::int16_t, kMathSteps> math_source{-1, -1, -1, -1};
  std::array<double, kMathSteps> math_constant{};
  // Consecutive passes beyond the stored maximum / minimum.
  std::uint8_t above_count = 0;
  std::uint8_t below_count = 0;
};

// What the copy step carries from pass to pass besides the sensors.
struct LogicalRun {
  std::int16_t alarm_count = 0;  // limit violations in the last pass
  // The math trace of this pass and the one last written to the file; both
  // keep their capacity, so building a trace allocates only while it grows.
  std::string math_trace;
  std::string math_trace_written;
  // The last write of the trace file failed: it is tried again every pass,
  // and the failure was logged once.
  bool math_trace_failed = false;
};

// A value in hundredths, truncated toward zero. Values beyond 32 bits
// saturate and NaN gives 0, as the board's float conversion does; a plain
// cast of such a value (a remote text like "1e20") would be undefined.
inline std::int32_t hundredths(double v) {
  double h = v * 100.0;
  if (std::isnan(h)) return 0;
  if (h >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (h <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(h);
}

// Writes one logical sensor's configuration and value back to the store;
// false (nothing written) for an index outside the table.
bool write_logical_sensor(State& st, int index);

// The steps of the measuring cycle (logical.cpp).
void init_logical_tables(State& st);
// Resets "/control/sensors_i2c/flag_logicalsettings"; returns the number of
// configured logical sensors.
long load_logical_sensors(State& st);
// Channel values into logical sensors ("sensor_copyvalues").
void copy_values(State& st);
void zero_history_sums(State& st);
// Slot 0 of every history ring from the interval's samples.
void interval_average(State& st);
// Publishes the logical values into SHM_Sensordata and counts the
// publication in SHM_Sensorcount ("logic_copy_to_shm").
void logic_copy_to_shm(State& st);

}  // namespace tessad
