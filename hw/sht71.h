#pragma once
// SHT71 humidity and temperature sensor. It has no I2C address: a
// transmission start (sht_transmission_start) opens every command, 0x03
// measures temperature (14 bit), 0x05 humidity (12 bit). After the
// conversion the sensor pulls DATA low and sends MSB, LSB and a CRC byte.
#include <cstdint>

namespace hw {

inline constexpr std::uint8_t kSht71MeasureTemp = 0x03;
inline constexpr std::uint8_t kSht71MeasureHum = 0x05;

// Raw reading -> hundredths: temperature raw - 3960 (-39.60 degrees offset at
// 5 V); humidity by the linear approximation without temperature compensation,
// limited to 100.02 percent.
std::int32_t sht71_temp_hundredths(std::uint16_t raw);
std::int32_t sht71_hum_hundredths(std::uint16_t raw);

// Blocking single tries: command, 285 ms (temperature) or 85 ms (humidity)
// sleep, then the reading.
std::int32_t sht71_readt(std::uint8_t bus);
std::int32_t sht71_readh(std::uint8_t bus);
double s_sht71_readt(std::uint8_t bus, std::uint8_t grp, std::uint8_t port, std::int32_t speed);
double s_sht71_readh(std::uint8_t bus, std::uint8_t grp, std::uint8_t port, std::int32_t speed);

// The non-waiting pair. The sensor daemon owns the phase: it stores its SHT71
// phase counter here before polling (0 temperature phase, 1 humidity phase).
// Within its phase a quantity alternates between sending the command
// (returning the cached reading) and collecting the result; outside it, the
// call returns the cached reading without touching the bus. Started flags and
// caches are process-wide, one sensor per process; caches start at 0. A
// measurement left uncollected when the phase moved on is clocked out and
// dropped before the next command, so the sensor sees that command.
extern std::uint16_t sht71_phase;
std::int32_t sht71_readt_nw(std::uint8_t bus);
std::int32_t sht71_readh_nw(std::uint8_t bus);
double s_sht71_readt_nw(std::uint8_t bus, std::uint8_t grp, std::uint8_t port, std::int32_t speed);
double s_sht71_readh_nw(std::uint8_t bus, std::uint8_t grp, std::uint8_t port, std::int32_t speed);
// Back to the state at process start (flags clear, caches 0, phase 0).
void sht71_nw_reset();

}  // namespace hw
