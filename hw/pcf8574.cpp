#include "hw/pcf8574.h"

#include "common/log.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {
namespace {

struct Chip {
  const char* name;     // "pcf8574" / "pcf8574a", the transactions' names
  const char* label;    // "PCF8574" / "PCF8574A", the chip in messages
  std::uint8_t (*write_byte)(std::uint8_t);
  std::uint8_t (*read_byte)(std::uint8_t);
};

constexpr Chip kPcf8574{"pcf8574", "PCF8574", pcf8574_write_byte, pcf8574_read_byte};
constexpr Chip kPcf8574a{"pcf8574a", "PCF8574A", pcf8574a_write_byte, pcf8574a_read_byte};

int write_once(const Chip& chip, std::uint8_t bus, std::uint8_t address, std::uint8_t value) {
  i2c_start(bus);
  if (i2c_send(bus, chip.write_byte(address), SEND_CHECK) != 0) {
    schreibe_logf(3, "%s_write ERROR:no ack1 from %s_%d", chip.name, chip.label, address);
    i2c_stop(bus);
    return 1;
  }
  // A chip that takes its address but not the data is logged and counted as written.
  if (i2c_send(bus, value, SEND_CHECK) != 0) {
    schreibe_logf(3, "%s_write ERROR:no ack2 from %s_%d", chip.name, chip.label, address);
  }
  i2c_stop(bus);
  return 0;
}

int read_once(const Chip& chip, std::uint8_t bus, std::uint8_t address) {
  i2c_start(bus);
  if (i2c_send(bus, chip.read_byte(address), SEND_CHECK) != 0) {
    schreibe_logf(3, "%s_read ERROR:no ack from %s_%d", chip.name, chip.label, address);
    return -1;
  }
  // Eight clocks only: the expander needs no ninth clock before the stop.
  const int value = i2c_read_bits(bus);
  i2c_stop(bus);
  return value;
}

int write_wrapper(const Chip& chip, const Target& t, std::uint8_t value) {
  const TryOutcome o = run_tries(
      t, kDriverTries, [&] { return write_once(chip, t.bus, t.address, value); },
      [](std::int32_t r) { return r == 0; });
  const int rw = o.failed == kDriverTries ? 1 : 0;
  const int tries = o.failed;
  schreibe_logf(4, "s_%s_write(grp=%d, port=%d, speed=%ld addr=%d value=%d) (RW=%d, tries=%d)", chip.name, t.grp,
                t.port, static_cast<long>(t.speed), t.address, value, rw, tries);
  return rw;
}

struct ReadOutcome {
  int rw;   // the port byte, or the chip family's failure result
  bool ok;  // false after the last failed try
};

ReadOutcome read_wrapper(const Chip& chip, const Target& t, int failure_result) {
  const TryOutcome o = run_tries(
      t, kDriverTries, [&] { return read_once(chip, t.bus, t.address); }, [](std::int32_t r) { return r >= 0; });
  const bool gave_up = o.failed == kDriverTries;
  const int rw = gave_up ? failure_result : o.value;
  const int tries = o.failed;
  // After giving up the trace shows value 0, whatever the failure result is.
  const int shown = gave_up ? 0 : (rw & 0xFF);
  schreibe_logf(4, "s_%s_read(grp=%d, port=%d, speed=%ld addr=%d value=%d) (RW=%ld, tries=%d)", chip.name, t.grp,
                t.port, static_cast<long>(t.speed), t.address, shown, static_cast<long>(rw), tries);
  return {rw, !gave_up};
}

}  // namespace

int pcf8574_write(std::uint8_t bus, std::uint8_t address, std::uint8_t value) {
  return write_once(kPcf8574, bus, address, value);
}
int pcf8574a_write(std::uint8_t bus, std::uint8_t address, std::uint8_t value) {
  return write_once(kPcf8574a, bus, address, value);
}
int pcf8574_read(std::uint8_t bus, std::uint8_t address) { return read_once(kPcf8574, bus, address); }
int pcf8574a_read(std::uint8_t bus, std::uint8_t address) { return read_once(kPcf8574a, bus, address); }

int s_pcf8574_write(const Target& t, std::uint8_t value) { return write_wrapper(kPcf8574, t, value); }
int s_pcf8574a_write(const Target& t, std::uint8_t value) { return write_wrapper(kPcf8574a, t, value); }
int s_pcf8574_read(const Target& t) { return read_wrapper(kPcf8574, t, PCF8574_READ_FAILED).rw; }
int s_pcf8574a_read(const Target& t) { return read_wrapper(kPcf8574a, t, PCF8574A_READ_FAILED).rw; }

bool s_pcf8574a_read_checked(const Target& t, std::uint8_t& value) {
  const ReadOutcome r = read_wrapper(kPcf8574a, t, PCF8574A_READ_FAILED);
  if (r.ok) value = static_cast<std::uint8_t>(r.rw);
  return r.ok;
}

int pcf8574a_set_bit(int bit, int on) {
  if (bit < 0 || bit > 7) {
    schreibe_logf(3, "pcf8574a_set_bit ERROR:bit %d out of range 0..7", bit);
    return 1;
  }
  // The read's failure value 1 is also a port byte, so the read is judged
  // by its tries: a byte built from a failed read would switch every other
  // output of the expander. The read has logged the failure; nothing is
  // written and the result is that of a failed write.
  std::uint8_t old_value = 0;
  if (!s_pcf8574a_read_checked(kOnboardPcf8574a, old_value)) return 1;
  return s_pcf8574a_write(kOnboardPcf8574a, pcf8574_with_bit(old_value, bit, on));
}

}  // namespace hw
