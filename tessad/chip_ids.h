#pragma once
// The chip ids of the physical sensor settings (/control/sensors_i2c/
// sensor<i>/chipid): which driver the polling calls for a sensor, and what
// the bus scan records for a chip it finds. Named here once for both.
#include <cstdint>

namespace tessad::chipid {

// Temperature, humidity and pressure chips.
inline constexpr std::int16_t kLm75 = 1;
inline constexpr std::int16_t kLm92 = 2;
inline constexpr std::int16_t kSht71Temp = 3;
inline constexpr std::int16_t kSht71TempNw = 4;  // non-waiting, follows the SHT71 phase
inline constexpr std::int16_t kSht71Hum = 32;
inline constexpr std::int16_t kSht71HumNw = 33;
inline constexpr std::int16_t kDsdx015a2r = 40;
inline constexpr std::int16_t kHdi0811 = 41;
inline constexpr std::int16_t kBmp085 = 42;

// PCF8574 expanders as output and input modules.
inline constexpr std::int16_t kPcf8574Out1 = 64;      // one output, bit 0 (QM218)
inline constexpr std::int16_t kPcf8574Out8 = 67;      // eight outputs (QM221)
inline constexpr std::int16_t kPcf8574In1 = 74;       // one input, bit 0 active low (QM220)
inline constexpr std::int16_t kPcf8574InLow4 = 75;    // inputs on bits 0..3
inline constexpr std::int16_t kPcf8574InHigh4 = 76;   // inputs on bits 4..7
inline constexpr std::int16_t kPcf8574In8 = 77;       // eight inputs (QM225)
inline constexpr std::int16_t kPcf8574Byte = 78;      // the whole port as one number
inline constexpr std::int16_t kPcf8574InLow4b = 198;  // bits 0..3, the QM229's digital inputs
inline constexpr std::int16_t kQm228Mux = 164;        // the QM228 multiplexer's expander
inline constexpr std::int16_t kQm226Pcf8574a = 167;   // the QM226's PCF8574A

// ADS1100 converters behind a multiplexer that an expander switches.
inline constexpr std::int16_t kAdcInternalMux = 129;  // QM229 inputs, expander at address 2
inline constexpr std::int16_t kAdcQm228Mux = 130;     // QM228, expander at address 5

// The system's own modules.
inline constexpr std::int16_t kQm210 = 96;  // PCF8583 counter, A0 = 1
inline constexpr std::int16_t kQm223 = 97;  // PCF8583 counter, A0 = 0
inline constexpr std::int16_t kQm222 = 256;
inline constexpr std::int16_t kQm214 = 259;
inline constexpr std::int16_t kQm219 = 260;
inline constexpr std::int16_t kQm207 = 261;
inline constexpr std::int16_t kQm208 = 262;
inline constexpr std::int16_t kRfid001 = 300;

// The controller's clock as a sensor.
inline constexpr std::int16_t kClockHour = 4000;
inline constexpr std::int16_t kClockMinute = 4001;
inline constexpr std::int16_t kClockSecond = 4002;
inline constexpr std::int16_t kClockHourMinute = 4003;   // hour.minute
inline constexpr std::int16_t kClockHourMinSec = 4004;   // hour.minutesseconds

}  // namespace tessad::chipid
