/*
 * Reads and drives the physical sensors through the bus drivers and stores each result in an input
 * channel in three forms: a double, an integer in hundredths (or the whole value) and a text.
 * read_step calls poll_sensor in read mode for every enabled sensor with priority 0 or more on
 * each call, and for only one negative-priority sensor per call, taken in turn. The shared
 * round_robin index and the all_sensors_polled flag mark the end of each full round. write_step
 * calls poll_sensor in write mode, which sends out_value_int to the output expanders and mirrors
 * it into the input channels. The store_* helpers set all three forms together, or the no-value
 * form when a driver returns no reading.
 */
#include "tessad/polling.h"
#include "tessad/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/clock.h"
#include "hw/ads1100.h"
#include "hw/bmp085.h"
#include "hw/dsdx015a2r.h"
#include "hw/hdi0811.h"
#include "hw/lm75.h"
#include "hw/lm92.h"
#include "hw/pcf8574.h"
#include "hw/pcf8583.h"
#include "hw/qm_modules.h"
#include "hw/rfid001.h"
#include "hw/sht71.h"
#include "tessad/chip_ids.h"
#include "tessad/state.h"

namespace tessad {
namespace {

// The card text shown while no card is on the reader or the reader gave no reading.
constexpr const char* kNoCard = "0000000000000000";
constexpr std::time_t kCardHoldSeconds = 4;
// Sea-level reference of the barometric correction, in mBar.
constexpr double kReferencePressure = 1023.25;

// Where one sensor sits on the buses, as the drivers take it.
hw::Target target(const PhysicalSensor& p) {
  // Sensor fields are cast to the driver's byte fields.
  return {.bus = static_cast<std::uint8_t>(p.bus),
          .grp = static_cast<std::uint8_t>(p.group),
          .port = static_cast<std::uint8_t>(p.port),
          .speed = p.speed,
          .address = static_cast<std::uint8_t>(p.chipaddress)};
}

// The same place with another address index: the expander in front of a
// converter.
hw::Target at_address(hw::Target t, std::uint8_t address) {
  t.address = address;
  return t;
}

void read_clock(PhysicalSensor& p, int id) {
  std::tm tm = korvex::clock::local_now();
  double v = 0.0;
  switch (id) {
    case chipid::kClockHour: v = tm.tm_hour; break;
    case chipid::kClockMinute: v = tm.tm_min; break;
    case chipid::kClockSecond: v = tm.tm_sec; break;
    // 14:37 gives 1437 / 100 = 14.37; the default case gives 14:37:05 as 14.3705, stored with
    // raw_int 1437 and text "14.37".
    case chipid::kClockHourMinute: v = (tm.tm_hour * 100 + tm.tm_min) / 100.0; break;
    default: v = (tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec) / 10000.0; break;
  }
  store_standard(p.in[0], v);
}

// The expander input modules: one byte, spread over 1, 4 or 8 channels.
void read_expander_inputs(PhysicalSensor& p, int id) {
  double byte = hw::s_pcf8574_read(target(p));
  // The byte and single-input chips use one channel, kPcf8574In8 uses eight, the others four.
  int channels = id == chipid::kPcf8574In1 || id == chipid::kPcf8574Byte ? 1 : id == chipid::kPcf8574In8 ? 8 : 4;
  if (!korvex::has_value(byte)) {
    for (int k = 0; k < channels; ++k) store_no_value(p.in[k]);
    return;
  }
  int b = static_cast<int>(byte);
  switch (id) {
    // Bit 0 low reads as 100, high as 0.
    case chipid::kPcf8574In1: store_whole(p.in[0], (b & 1) == 0 ? 100 : 0); break;
    case chipid::kPcf8574Byte: store_whole(p.in[0], b); break;
    default: {
      int shift = id == chipid::kPcf8574InHigh4 ? 4 : 0;
      // For b = 0xA5 the high nibble (shift 4) gives channels 0..3 the values 0, 1, 0, 1; the
      // low-nibble variants use shift 0.
      for (int k = 0; k < channels; ++k) store_whole(p.in[k], (b >> (k + shift)) & 1);
    }
  }
}

// The converter reads one input at a time; an expander in front of it
// selects which.
void read_adc(PhysicalSensor& p, int id) {
  const hw::Target adc = target(p);
  // Bounded by MAX_CHANNELS as well, since channels comes from the configuration.
  for (int k = 0; k < p.channels && k < korvex::MAX_CHANNELS; ++k) {
    // Before each reading the input is selected: the internal mux gets k * 32 + 31 on address
    // index 2 (k = 1 writes 63); the other variant gets k on address index 5.
    if (id == chipid::kAdcInternalMux)
      hw::s_pcf8574_write(at_address(adc, 2), static_cast<std::uint8_t>(k * 32 + 31));
    else
      hw::s_pcf8574_write(at_address(adc, 5), static_cast<std::uint8_t>(k));
    store_adc(p.in[k], hw::s_ads1100_read(adc, 14));
  }
}

// A card stays visible for up to 4 s after it left the reader.
void read_rfid(State& st, int index) {
  PhysicalSensor& p = st.sensors[index];
  InputChannel& c = p.in[0];
  char card[40] = "";
  double v = hw::s_rfid001_read(target(p), card, sizeof card);
  std::time_t now = korvex::clock::now();
  // No reading from the reader sets the unset values and also restarts the hold time at the update
  // below.
  if (!korvex::has_value(v)) {
    c.raw_int = korvex::LIVE_INT_UNSET;
    c.raw_float = korvex::NO_READING;
    set_text(c.raw_text, kNoCard);
  } else if (v > 0) {
    c.raw_int = 100;
    c.raw_float = 1.0;
    set_text(c.raw_text, card);
  } else {
    // A card seen at t = 100 stays shown at t = 102; at t = 104 the gap is 4, not below 4, so the
    // values go to 0 and kNoCard.
    if (now - st.rfid_event[index] < kCardHoldSeconds) return;
    c.raw_int = 0;
    c.raw_float = 0.0;
    set_text(c.raw_text, kNoCard);
    return;
  }
  st.rfid_event[index] = now;
}

int poll_write(PhysicalSensor& p) {
  if (p.chipid == chipid::kPcf8574Out1) {
    std::int32_t cmd = p.out[0].out_value_int;
    // Only bit 0 is driven: 0xFE (bit 0 low) for a command of 1 or more, 0xFF otherwise.
    hw::s_pcf8574_write(target(p), cmd >= 1 ? 0xFE : 0xFF);
    store_whole(p.in[0], cmd);
    return 1;
  }
  if (p.chipid == chipid::kPcf8574Out8) {
    std::uint8_t byte = 0xFF;
    for (int k = 0; k < korvex::MAX_CHANNELS; ++k)
      if (p.out[k].out_value_int >= 1) byte = static_cast<std::uint8_t>(byte & ~(1u << k));
    hw::s_pcf8574_write(target(p), byte);
    for (int k = 0; k < korvex::MAX_CHANNELS; ++k) store_whole(p.in[k], p.out[k].out_value_int);
    return 1;
  }
  // Chips other than the two output expanders return 0, so write_step counts only them.
  return 0;
}

int poll_read(State& st, int index) {
  PhysicalSensor& p = st.sensors[index];
  const hw::Target t = target(p);
  // The phase and air pressure are fetched once and passed to the non-waiting SHT71 reads and to
  // the barometric corrections.
  const auto phase = static_cast<std::uint16_t>(st.sht71.phase);
  const double air = st.settings.local_air_pressure;
  switch (p.chipid) {
    case chipid::kClockHour:
    case chipid::kClockMinute:
    case chipid::kClockSecond:
    case chipid::kClockHourMinute:
    case chipid::kClockHourMinSec: read_clock(p, p.chipid); break;
    case chipid::kLm75: store_standard(p.in[0], hw::s_lm75_readt(t)); break;
    case chipid::kLm92: store_standard(p.in[0], hw::s_lm92_readt(t)); break;
    case chipid::kSht71Temp: store_standard(p.in[0], hw::s_sht71_readt(t)); break;
    case chipid::kSht71Hum: store_standard(p.in[0], hw::s_sht71_readh(t)); break;
    case chipid::kSht71TempNw: store_standard(p.in[0], hw::s_sht71_readt_nw(t, phase)); break;
    case chipid::kSht71HumNw: store_standard(p.in[0], hw::s_sht71_readh_nw(t, phase)); break;
    case chipid::kDsdx015a2r: store_barometric(p.in[0], hw::s_dsdx015a2r_read(t), air); break;
    case chipid::kHdi0811: store_barometric(p.in[0], hw::s_hdi0811_read(t), air); break;
    case chipid::kBmp085: store_barometric(p.in[0], hw::s_bmp085_read(t), air); break;
    case chipid::kPcf8574In1:
    case chipid::kPcf8574InLow4:
    case chipid::kPcf8574InHigh4:
    case chipid::kPcf8574In8:
    case chipid::kPcf8574Byte:
    case chipid::kPcf8574InLow4b: read_expander_inputs(p, p.chipid); break;
    case chipid::kAdcInternalMux:
    case chipid::kAdcQm228Mux: read_adc(p, p.chipid); break;
    case chipid::kQm210: store_counter(p.in[0], hw::s_qm210_readc(t)); break;
    case chipid::kQm223: store_counter(p.in[0], hw::s_qm223_readc(t)); break;
    case chipid::kQm222: store_standard(p.in[0], hw::s_qm222_readw(t)); break;
    case chipid::kQm214: store_standard(p.in[0], hw::s_qm214_readb(t)); break;
    case chipid::kQm219:
      for (std::uint8_t k = 0; k < 3; ++k) store_standard(p.in[k], hw::s_qm219_readv(t, k));
      break;
    case chipid::kQm207: store_standard(p.in[0], hw::s_qm207_readv(t)); break;
    case chipid::kQm208:
      for (std::uint8_t k = 0; k < 2; ++k) store_standard(p.in[k], hw::s_qm208_readv(t, k));
      break;
    case chipid::kRfid001: read_rfid(st, index); break;
    // An unknown chip id stores nothing and is not counted.
    default: return 0;
  }
  return 1;
}

}  // namespace

void store_no_value(InputChannel& c) {
  c.raw_float = korvex::NO_READING;
  c.raw_int = korvex::LIVE_INT_UNSET;
  std::snprintf(c.raw_text, sizeof c.raw_text, "-2048000.00");
}

void store_standard(InputChannel& c, double v) {
  if (!korvex::has_value(v)) {
    store_no_value(c);
    return;
  }
  c.raw_float = v;
  // Hundredths, truncated toward zero: 21.456 gives raw_int 2145 but text "21.46".
  c.raw_int = static_cast<std::int32_t>(v * 100.0);
  std::snprintf(c.raw_text, sizeof c.raw_text, "%4.2f", v);
}

void store_whole(InputChannel& c, long v) {
  c.raw_int = static_cast<std::int32_t>(v);
  c.raw_float = static_cast<double>(v);
  std::snprintf(c.raw_text, sizeof c.raw_text, "%ld", v);
}

void store_barometric(InputChannel& c, double v, double local_air_pressure) {
  if (!korvex::has_value(v)) {
    store_no_value(c);
    return;
  }
  // Shifts to sea level: a reading of 960.0 with a local air pressure of 980.0 gives 960.0 +
  // 1023.25 - 980.0 = 1003.25.
  store_standard(c, v + kReferencePressure - local_air_pressure);
}

void store_adc(InputChannel& c, double v) {
  // Readings above 327.67 are stored as 0; a reading of 100.0 becomes 40.00 with raw_int 4000.
  if (v > 327.67) {
    c.raw_int = 0;
    c.raw_float = 0.0;
    std::snprintf(c.raw_text, sizeof c.raw_text, "%4.2f", 0.0);
  } else if (korvex::has_value(v)) {
    c.raw_float = v * 0.4;
    c.raw_int = static_cast<std::int32_t>(v * 0.4 * 100.0);
    std::snprintf(c.raw_text, sizeof c.raw_text, "%4.2f", c.raw_float);
  } else {
    store_no_value(c);
  }
}

void store_counter(InputChannel& c, double v) {
  // The driver divided a whole count by 100; rounding brings the count back
  // exactly (29 / 100 * 100 is 28.999...).
  double count = std::round(v * 100.0);
  // raw_float holds the whole count, not count / 100.
  c.raw_float = count;
  c.raw_int = static_cast<std::int32_t>(count);
  std::snprintf(c.raw_text, sizeof c.raw_text, "%4.2f", count);
}

int poll_sensor(State& st, int index, PollMode mode) {
  if (index < 0 || index >= korvex::MAX_SENSORS) return 0;
  return mode == PollMode::write ? poll_write(st.sensors[index]) : poll_read(st, index);
}

int read_step(State& st) {
  int count = 0;
  bool any_low = false;
  for (int i = 0; i < korvex::MAX_SENSORS; ++i) {
    const PhysicalSensor& p = st.sensors[i];
    if (p.enabled <= 0) continue;
    // Negative priority marks a slow sensor, which is left to the round-robin below.
    if (p.priority < 0)
      any_low = true;
    else
      count += poll_sensor(st, i, PollMode::read);
  }
  // Without slow sensors each call reads every sensor, so the full round is complete at once.
  if (!any_low) {
    st.all_sensors_polled = 1;
    return count;
  }
  // One slow sensor per cycle; the first wrap means every one of them has
  // been read once.
  int idx = st.round_robin;
  // Starts after the last slow sensor read and always stops, since at least one enabled slow
  // sensor exists; with slow sensors 3 and 7 and round_robin 7 it wraps to 0, sets the flag and
  // stops at 3.
  for (;;) {
    if (++idx > korvex::MAX_SENSORS - 1) {
      st.all_sensors_polled = 1;
      idx = 0;
    }
    if (st.sensors[idx].enabled > 0 && st.sensors[idx].priority < 0) break;
  }
  st.round_robin = static_cast<std::int16_t>(idx);
  return count + poll_sensor(st, idx, PollMode::read);
}

// Every enabled sensor is offered a write; the count includes only the output expanders.
int write_step(State& st) {
  int count = 0;
  for (int i = 0; i < korvex::MAX_SENSORS; ++i)
    if (st.sensors[i].enabled > 0) count += poll_sensor(st, i, PollMode::write);
  return count;
}

}  // namespace tessad
