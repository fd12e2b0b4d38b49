// The bit-banged I2C buses: pins, the group/port selector of the external bus,
// the busy-wait delay clock and the bit-level primitives. Sequences follow the
// bus timing table step by step; the chips (real or simulated) see exactly
// these edges. Which pin carries what is in hw/wiring.h.
#include "hw/i2c.h"

#include <sys/time.h>

#include "hw/gpio.h"
#include "hw/i2c_bits.h"
#include "hw/wiring.h"

namespace hw {

std::int32_t bus_speed = 0;

namespace {

using wiring::BusPins;
using wiring::Pin;

constexpr std::uint8_t kBitMask[8] = {1, 2, 4, 8, 16, 32, 64, 128};

DelayClock g_clock = nullptr;
bool g_onboard_only = false;

const BusPins* pins_of(std::uint8_t bus) {
  if (bus > 2 && g_onboard_only) return nullptr;
  return wiring::bus_pins(bus);
}

void drive(const Pin& p, int level) { gpio_write(p.port, p.pin, level); }

// The level a pin must take for the line to be at `level`.
int pin_level(const BusPins& b, int level) { return b.inverted ? !level : level; }

}  // namespace

std::uint32_t delay_clock_now() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  return static_cast<std::uint32_t>(tv.tv_sec) * 1000000u + static_cast<std::uint32_t>(tv.tv_usec);
}

std::uint32_t delay_clock_day() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  return static_cast<std::uint32_t>(tv.tv_sec % 86400) * 1000u + static_cast<std::uint32_t>(tv.tv_usec) / 10u;
}

void set_delay_clock(DelayClock clock) { g_clock = clock; }

void use_dimmer_bus_variant(bool onboard_buses_only) {
  g_clock = delay_clock_day;
  g_onboard_only = onboard_buses_only;
}

void use_standard_bus_variant() {
  g_clock = nullptr;
  g_onboard_only = false;
}

// Busy-waits n x bus_speed counts of the delay clock. The wait ends as soon
// as the clock leaves [t0, end): a clock stepping back, or an end that wraps
// past 2^32, ends it at once. A span of zero or less (speed 0, or a negative
// speed from a bad setting) returns without reading the clock.
void i2c_delay(int n) {
  const std::int64_t span = static_cast<std::int64_t>(n) * bus_speed;
  if (span <= 0) return;
  DelayClock clock = g_clock != nullptr ? g_clock : delay_clock_now;
  const std::uint32_t t0 = clock();
  const std::uint32_t end = t0 + static_cast<std::uint32_t>(span);
  for (;;) {
    const std::uint32_t now = clock();
    if (!(t0 <= now && now < end)) break;
  }
}

void sda_high(std::uint8_t bus) {
  const BusPins* b = pins_of(bus);
  if (b != nullptr) drive(b->sda, pin_level(*b, 1));
}

void sda_low(std::uint8_t bus) {
  const BusPins* b = pins_of(bus);
  if (b != nullptr) drive(b->sda, pin_level(*b, 0));
}

void scl_high(std::uint8_t bus) {
  const BusPins* b = pins_of(bus);
  if (b != nullptr) drive(b->scl, pin_level(*b, 1));
}

void scl_low(std::uint8_t bus) {
  const BusPins* b = pins_of(bus);
  if (b != nullptr) drive(b->scl, pin_level(*b, 0));
}

void sda_output(std::uint8_t bus) {
  const BusPins* b = pins_of(bus);
  // The inverting drivers of bus 1 are always outputs (bus1_pins_init).
  if (b != nullptr && !b->inverted) gpio_make_output(b->sda.port, b->sda.pin);
}

void scl_output(std::uint8_t bus) {
  const BusPins* b = pins_of(bus);
  if (b != nullptr && !b->inverted) gpio_make_output(b->scl.port, b->scl.pin);
}

void sda_release(std::uint8_t bus) {
  const BusPins* b = pins_of(bus);
  if (b == nullptr) return;
  if (b->inverted) {
    drive(b->sda, 0);  // the inverting driver lets go of the line
  } else if (!b->readable) {
    drive(b->sda, 0);
  } else {
    gpio_make_input(b->sda.port, b->sda.pin);
  }
}

int sda_sample(std::uint8_t bus) {
  const BusPins* b = pins_of(bus);
  if (b == nullptr) return 1;
  if (!b->readable) return 0;
  return gpio_read(b->read_back.port, b->read_back.pin);
}

// The selector lines, the data driver and the read-back pin become outputs
// first; the read-back pin is then latched high and turned into the input it
// is, and the clock driver comes last.
void bus1_pins_init(std::uint8_t bus) {
  if (bus != 1) return;
  const BusPins& b = *wiring::bus_pins(1);
  for (const Pin& p : wiring::kPortLines) gpio_make_output(p.port, p.pin);
  for (const Pin& p : wiring::kGroupLines) gpio_make_output(p.port, p.pin);
  gpio_make_output(b.sda.port, b.sda.pin);
  gpio_make_output(b.read_back.port, b.read_back.pin);
  gpio_write(b.read_back.port, b.read_back.pin, 1);
  gpio_make_input(b.read_back.port, b.read_back.pin);
  gpio_make_output(b.scl.port, b.scl.pin);
}

void i2c_bus_init(std::uint8_t bus) {
  bus1_pins_init(bus);
  scl_output(bus);
  sda_output(bus);
  scl_high(bus);
  sda_high(bus);
}

void i2c_select_group(std::uint8_t bus, std::uint8_t group) {
  if (bus != 1) return;
  for (int i = 0; i < 3; ++i) drive(wiring::kGroupLines[i], (group >> i) & 1);
}

void i2c_select_port(std::uint8_t bus, std::uint8_t port) {
  if (bus != 1) return;
  for (int i = 0; i < 3; ++i) drive(wiring::kPortLines[i], (port >> i) & 1);
}

void i2c_start(std::uint8_t bus) {
  scl_high(bus);
  sda_output(bus);
  sda_high(bus);
  i2c_delay(2);
  sda_low(bus);
  i2c_delay(2);
  scl_low(bus);
  i2c_delay(4);
}

void i2c_stop(std::uint8_t bus) {
  scl_high(bus);
  sda_output(bus);
  sda_low(bus);
  i2c_delay(2);
  sda_high(bus);
  i2c_delay(4);
}

void i2c_write_bits(std::uint8_t bus, std::uint8_t byte) {
  sda_output(bus);
  for (int bit = 7; bit >= 0; --bit) {
    if ((byte & kBitMask[bit]) != 0) {
      sda_high(bus);
    } else {
      sda_low(bus);
    }
    i2c_delay(1);
    scl_high(bus);
    i2c_delay(2);
    scl_low(bus);
    i2c_delay(1);
  }
  sda_low(bus);
}

std::uint8_t i2c_read_bits(std::uint8_t bus) {
  std::uint8_t byte = 0;
  sda_release(bus);
  for (int bit = 7; bit >= 0; --bit) {
    i2c_delay(1);
    scl_high(bus);
    i2c_delay(1);
    if (sda_sample(bus) != 0) byte = static_cast<std::uint8_t>(byte + kBitMask[bit]);
    scl_low(bus);
  }
  return byte;
}

// Samples before raising the clock of the ninth pulse: the slave has put its
// acknowledge on the line since the falling edge after the eighth bit.
int i2c_read_ack(std::uint8_t bus) {
  sda_release(bus);
  sda_high(bus);
  i2c_delay(2);
  const int level = sda_sample(bus);
  scl_high(bus);
  i2c_delay(1);
  scl_low(bus);
  i2c_delay(2);
  return level != 0 ? 1 : 0;
}

void i2c_master_ack(std::uint8_t bus) {
  sda_output(bus);
  sda_low(bus);
  i2c_delay(2);
  scl_high(bus);
  i2c_delay(2);
  scl_low(bus);
  sda_high(bus);
  i2c_delay(2);
}

void i2c_master_nack(std::uint8_t bus) {
  sda_output(bus);
  sda_high(bus);
  i2c_delay(1);
  scl_high(bus);
  i2c_delay(2);
  scl_low(bus);
  i2c_delay(2);
}

void sht_transmission_start(std::uint8_t bus) {
  sda_output(bus);
  sda_high(bus);
  i2c_delay(2);
  scl_high(bus);
  i2c_delay(3);
  sda_low(bus);
  i2c_delay(3);
  scl_low(bus);
  i2c_delay(2);
  scl_high(bus);
  i2c_delay(3);
  sda_high(bus);
  i2c_delay(2);
  scl_low(bus);
  i2c_delay(10);
}

int i2c_send(std::uint8_t bus, std::uint8_t byte, int mode) {
  i2c_write_bits(bus, byte);
  i2c_delay(6);
  if (mode == SEND_CHECK) return i2c_read_ack(bus);
  if (mode == SEND_NACK) {
    i2c_master_nack(bus);
    return 78;
  }
  i2c_master_ack(bus);
  return 65;
}

std::uint8_t i2c_read(std::uint8_t bus, int ack) {
  const std::uint8_t byte = i2c_read_bits(bus);
  if (ack != 0) {
    i2c_master_ack(bus);
  } else {
    i2c_master_nack(bus);
  }
  return byte;
}

}  // namespace hw
