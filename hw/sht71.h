#pragma once
// SHT71 humidity and temperature sensor. It has no I2C address: a
// transmission start (sht_transmission_start) opens every command, 0x03
// measures temperature (14 bit), 0x05 humidity (12 bit). After the
// conversion the sensor pulls DATA low and sends MSB, LSB and a CRC byte.
#include <cstdint>

#include "hw/target.h"

namespace hw {

inline constexpr std::uint8_t kSht71MeasureTemp = 0x03;
inline constexpr std::uint8_t kSht71MeasureHum = 0x05;

// Raw reading -> hundredths: temperature raw - 3960 (-39.60 degrees offset at
// 5 V); humidity by the linear approximation without temperature compensation,
// limited to 100.02 percent.
std::int32_t sht71_temp_hundredths(std::uint16_t raw);
std::int32_t sht71_hum_hundredths(std::uint16_t raw);

// Blocking single tries on the group and port already selected: command,
// 285 ms (temperature) or 85 ms (humidity) sleep, then the reading. The
// target names the sensor whose state (a result left uncollected by the
// non-waiting pair) the command must take into account.
std::int32_t sht71_readt(const Target& t);
std::int32_t sht71_readh(const Target& t);
double s_sht71_readt(const Target& t);
double s_sht71_readh(const Target& t);

// The non-waiting pair. The caller owns the phase (the sensor daemon's SHT71
// phase counter: 0 temperature phase, 1 humidity phase). Within its phase a
// quantity alternates between sending the command (returning the cached
// reading) and collecting the result; outside it, the call returns the cached
// reading without touching the bus. Started flags and caches are kept per
// sensor (bus, group, port) and start at 0. A measurement left uncollected
// when the phase moved on is clocked out and dropped before the sensor's
// next command, so the sensor sees that command.
double s_sht71_readt_nw(const Target& t, std::uint16_t phase);
double s_sht71_readh_nw(const Target& t, std::uint16_t phase);
// Forgets every sensor's state (flags clear, caches 0), as at process start.
void sht71_reset();

}  // namespace hw
