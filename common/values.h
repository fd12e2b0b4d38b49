#pragma once
// Limits and no-value conventions shared by the whole suite.
#include <cmath>
#include <cstdint>

namespace korvex {

inline constexpr int MAX_SENSORS = 128;           // physical sensor modules
inline constexpr int MAX_LOGICAL_SENSORS = 128;
inline constexpr int MAX_LOGICAL_ACTORS = 128;
inline constexpr int MAX_CHANNELS = 8;            // input and output channels per module
inline constexpr int MAX_HISTORY_SLOTS = 512;

// A logical value never set.
inline constexpr double VALUE_UNSET = -2048000.01;
inline constexpr std::int32_t VALUE_UNSET_INT = -204800001;
inline constexpr const char* VALUE_UNSET_TEXT = "-2048000.01";
// A failed chip read: in units outside the hardware library, in hundredths inside.
inline constexpr double NO_READING = -2048000.0;
inline constexpr std::int32_t READ_FAILED = -204800000;
inline constexpr std::int32_t LIVE_INT_UNSET = -204800000;
inline constexpr float HISTORY_EMPTY = -2048000.0f;

// Every reader treats -2048000.0 or less (integer below -204799999) as no value.
inline bool has_value(double v) { return v > -2048000.0; }
inline bool has_value_int(std::int32_t v) { return v >= -204799999; }

// The largest magnitude every representation of a value holds whole (the
// 32-bit integer in hundredths is the narrowest). A number beyond it, or one
// that is not finite, cannot be a reading.
inline constexpr double VALUE_LIMIT = 21474836.47;
inline bool representable(double v) { return std::isfinite(v) && v >= -VALUE_LIMIT && v <= VALUE_LIMIT; }

}  // namespace korvex
