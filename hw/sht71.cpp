#include "hw/sht71.h"

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {
namespace {

constexpr long kTempConversionUs = 285000;
constexpr long kHumConversionUs = 85000;

// What differs between the two quantities of one sensor.
struct Quantity {
  std::uint8_t command;
  long conversion_us;
  std::uint16_t phase;
  std::int32_t (*convert)(std::uint16_t);
  const char* no_ack;
  const char* no_data;
  const char* no_ack_nw;
  const char* no_data_nw;
};

const Quantity kTemp{kSht71MeasureTemp,
                     kTempConversionUs,
                     0,
                     sht71_temp_hundredths,
                     "sht71_readt ERROR:no ACK from SHT71",
                     "sht71_readt ERROR:no data from SHT71",
                     "sht71_readt_nw ERROR:no ACK from SHT71",
                     "sht71_readt_nw ERROR:no data from SHT71"};
const Quantity kHum{kSht71MeasureHum,
                    kHumConversionUs,
                    1,
                    sht71_hum_hundredths,
                    "sht71_readh ERROR:no ACK from SHT71",
                    "sht71_readh ERROR:no data from SHT71",
                    "sht71_readh_nw ERROR:no ACK from SHT71",
                    "sht71_readh_nw ERROR:no data from SHT71"};

struct NwState {
  bool started = false;
  std::int32_t cached = 0;
};
// One sensor's state between calls: each quantity's measurement in flight
// and its last reading, and a measurement the non-waiting pair started and
// nobody collected because the phase moved on in between (the daemon's
// first phase has only three cycles: start, collect, start).
struct Sensor {
  NwState temp;
  NwState hum;
  bool uncollected = false;
};
DeviceTable<Sensor> g_sensors;

// The SHT71 has no address: its place is bus, group and port.
Sensor& sensor_at(const Target& t) { return g_sensors.at(t.bus, t.grp, t.port, 0); }

NwState& nw_of(Sensor& s, const Quantity& q) { return &q == &kTemp ? s.temp : s.hum; }

bool send_command(std::uint8_t bus, Sensor& s, std::uint8_t command) {
  if (s.uncollected) {
    // The sensor still holds DATA low with its finished result and would not
    // see the transmission start; the command after it would be misread and
    // the next result garbled. Clock the old result out and NACK it: nine
    // clocks ending with DATA high, the sensor's interface reset.
    (void)i2c_read(bus, 0);
    s.uncollected = false;
  }
  sht_transmission_start(bus);
  return i2c_send(bus, command, SEND_CHECK) == 0;
}

// MSB and LSB, then the CRC byte, which is clocked out but not checked.
std::int32_t collect(std::uint8_t bus, const Quantity& q, const char* no_data) {
  std::uint8_t msb = i2c_read(bus, 1);
  std::uint8_t lsb = i2c_read(bus, 1);
  (void)i2c_read(bus, 0);
  i2c_stop(bus);
  if (msb == 0xFF && lsb == 0xFF) {
    schreibe_log(3, no_data);
    return korvex::READ_FAILED;
  }
  return q.convert(static_cast<std::uint16_t>(msb * 256 + lsb));
}

std::int32_t read_blocking(const Target& t, const Quantity& q) {
  if (!send_command(t.bus, sensor_at(t), q.command)) {
    schreibe_log(3, q.no_ack);
    return korvex::READ_FAILED;
  }
  sleep_us(q.conversion_us);
  return collect(t.bus, q, q.no_data);
}

std::int32_t read_nw(const Target& t, const Quantity& q, std::uint16_t phase) {
  Sensor& sensor = sensor_at(t);
  NwState& s = nw_of(sensor, q);
  if (phase != q.phase) {
    s.started = false;
    return s.cached;
  }
  if (!s.started) {
    if (!send_command(t.bus, sensor, q.command)) {
      schreibe_log(3, q.no_ack_nw);
      s.cached = korvex::READ_FAILED;
      return s.cached;
    }
    s.started = true;
    sensor.uncollected = true;
    return s.cached;
  }
  s.started = false;
  sensor.uncollected = false;
  s.cached = collect(t.bus, q, q.no_data_nw);
  return s.cached;
}

double cached_result(const char* name, const Target& t, std::int32_t cached) {
  double result = is_reading(cached) ? cached / 100.0 : korvex::NO_READING;
  trace_reading(name, t, result, is_reading(cached) ? 0 : 1);
  return result;
}

double read_nw_wrapper(const char* name, const Target& t, const Quantity& q, std::uint16_t phase) {
  // Outside its phase the call is answered from the cache alone: no selector
  // lines, no stop condition, nothing on the wires.
  if (phase != q.phase) return cached_result(name, t, read_nw(t, q, phase));
  return read_hundredths(name, t, 1, [&] { return read_nw(t, q, phase); });
}

}  // namespace

std::int32_t sht71_temp_hundredths(std::uint16_t raw) { return static_cast<std::int32_t>(raw) - 3960; }

std::int32_t sht71_hum_hundredths(std::uint16_t raw) {
  std::int32_t r = raw;
  if (r <= 1712) {
    std::int32_t s = 143 * r;
    if (s < 8192) return 0;
    return (s - 8192) * 20 / 819;
  }
  std::int32_t s = 111 * r + 46288;
  if (s > 409600) s = 409600;
  return s * 20 / 819;
}

std::int32_t sht71_readt(const Target& t) { return read_blocking(t, kTemp); }
std::int32_t sht71_readh(const Target& t) { return read_blocking(t, kHum); }

double s_sht71_readt(const Target& t) {
  return read_hundredths("s_sht71_readt", t, 1, [&] { return sht71_readt(t); });
}

double s_sht71_readh(const Target& t) {
  return read_hundredths("s_sht71_readh", t, 1, [&] { return sht71_readh(t); });
}

double s_sht71_readt_nw(const Target& t, std::uint16_t phase) {
  return read_nw_wrapper("s_sht71_readt_nw", t, kTemp, phase);
}

double s_sht71_readh_nw(const Target& t, std::uint16_t phase) {
  return read_nw_wrapper("s_sht71_readh_nw", t, kHum, phase);
}

void sht71_reset() { g_sensors.clear(); }

}  // namespace hw
