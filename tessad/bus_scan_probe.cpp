// The probe table of the bus scan: every known chip or module tried in turn
// on one port with the drivers' single-try transactions, so an empty address
// costs one missing acknowledge and no retry pauses.
#include <cstdio>

#include "hw/ads1100.h"
#include "hw/bmp085.h"
#include "hw/dsdx015a2r.h"
#include "hw/i2c.h"
#include "hw/lm75.h"
#include "hw/lm92.h"
#include "hw/pcf8574.h"
#include "hw/pcf8583.h"
#include "hw/qm_modules.h"
#include "hw/retry.h"
#include "hw/rfid001.h"
#include "hw/sht71.h"
#include "tessad/bus_scan.h"
#include "tessad/chip_ids.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

enum class Kind {
  Mux,        // the QM228 multiplexer's expander: found when it reads above 0
  Expander,   // PCF8574 read: found at 0 or more
  ExpanderA,  // PCF8574A read: found at 0 or more
  Ads1100,
  Lm92,
  Lm75,
  Sht71T,
  Sht71H,
  Dsdx015a2r,
  Qm219,
  Qm208,  // the high range: a QM207 has none and fails here
  Qm207,
  Bmp085,
  Qm214,
  Qm210,
  Qm223,
  Rfid001,
};

struct Probe {
  Kind kind;
  const char* chipname;
  // The guess for each address of a loop; a single probe uses [0].
  const char* guess[8];
  std::int16_t chipid;
  std::int16_t address;  // of a single probe
  std::int16_t function;
  std::int16_t in;
  std::int16_t out;
  std::int16_t type;
  int addresses;  // 0: single probe at `address`; n: addresses 0..n-1
};

// In table order; the order decides which name a chip answering several
// probes is recorded under.
constexpr Probe kProbes[] = {
    {Kind::Mux, "PCF8574", {"QM228_MUX"}, chipid::kQm228Mux, 5, 0, 0, 0, 0, 0},
    {Kind::Ads1100,
     "ADS1100",
     {"QM229intADC.0", "QM229intADC.1", "QM229intADC.2", "QM229intADC.3", "QM229intADC.4", "QM229intADC.5",
      "QM229intADC.6", "QM229intADC.7"},
     chipid::kAdcInternalMux, 0, 3, 4, 0, 33, 8},
    {Kind::Lm92, "LM92", {"QM205.0", "QM205.1", "QM205.2", "QM204"}, chipid::kLm92, 0, 1, 1, 0, 2, 4},
    {Kind::Lm75,
     "LM75",
     {"QM203.0", "QM203.1", "QM203.2", "QM203.3", "QM203.4", "QM203.5", "QM203.6", "QM203"},
     chipid::kLm75, 0, 1, 1, 0, 1, 8},
    {Kind::Sht71T, "SHT71_T", {"QM206T"}, chipid::kSht71Temp, 0, 1, 1, 0, 3, 0},
    {Kind::Sht71H, "SHT71_H", {"QM206H"}, chipid::kSht71Hum, 0, 2, 1, 0, 65, 0},
    {Kind::Dsdx015a2r, "DSDX015A2R", {"QM213"}, chipid::kDsdx015a2r, 0, 16, 1, 0, 40, 0},
    {Kind::Qm219, "ATTINY85", {"QM219"}, chipid::kQm219, 0, 3, 3, 0, 153, 0},
    {Kind::Qm208, "MAX1237", {"QM208"}, chipid::kQm208, 0, 3, 2, 0, 32, 0},
    {Kind::Qm207, "MAX1237", {"QM207"}, chipid::kQm207, 0, 3, 1, 0, 32, 0},
    {Kind::Bmp085, "BMP085", {"QM227"}, chipid::kBmp085, 0, 16, 1, 0, 42, 0},
    {Kind::Qm214, "ATTINY85", {"QM214"}, chipid::kQm214, 0, 9, 1, 0, 155, 0},
    {Kind::Qm210, "PCF8583", {"QM210"}, chipid::kQm210, 1, 8, 1, 0, 133, 0},
    {Kind::Qm223, "PCF8583", {"QM223"}, chipid::kQm223, 0, 8, 1, 0, 134, 0},
    {Kind::Expander, "PCF8574R", {"QM225"}, chipid::kPcf8574In8, 6, 12, 8, 0, 102, 0},
    {Kind::Expander, "PCF8574W", {"QM221"}, chipid::kPcf8574Out8, 6, 11, 0, 8, 102, 0},
    {Kind::Expander, "PCF8574R", {"QM220"}, chipid::kPcf8574In1, 7, 12, 1, 0, 101, 0},
    {Kind::Expander, "PCF8574W", {"QM218"}, chipid::kPcf8574Out1, 0, 11, 0, 1, 97, 0},
    {Kind::ExpanderA,
     "PCF8574A",
     {"QM226.0", "QM226.1", "QM226.2", "QM226.3", "QM226.4", "QM226.5", "QM226.6", "QM226.7"},
     chipid::kQm226Pcf8574a, 0, 11, 8, 0, 300, 8},
    {Kind::Rfid001, "RFID001", {"RFID001"}, chipid::kRfid001, 0, 15, 1, 0, 300, 0},
};

// The multiplexer converter of a QM228 (an ADS1100 at address 0 behind the
// multiplexer expander); its chip id and function stay in force for the
// converters at the higher addresses of the same port.
constexpr const char* kMuxAdcGuess = "QM228_ADC";
constexpr std::int16_t kMuxAdcChipid = chipid::kAdcQm228Mux;
constexpr std::int16_t kMuxAdcFunction = 6;
constexpr std::int16_t kMuxAdcIn = 3;
constexpr std::int16_t kMuxAdcType = 130;
constexpr std::uint8_t kProbeAdcMode = 14;

// An LM75 or LM92 takes the converter's configuration byte for a register
// pointer and answers the polls with its own register, which passes for a
// finished conversion. A converter sends its configuration byte again for
// every byte after the result; the temperature chips repeat their two-byte
// register instead. So a converter is only believed when it does that.
bool ads1100_confirmed(std::uint8_t bus, std::uint8_t address) {
  const auto read_byte = static_cast<std::uint8_t>(((hw::kAds1100Base + address) << 1) | 1);
  hw::i2c_start(bus);
  if (hw::i2c_send(bus, read_byte, hw::SEND_CHECK) != 0) return false;
  hw::i2c_read(bus, 1);
  hw::i2c_read(bus, 1);
  const std::uint8_t config = hw::i2c_read(bus, 1);
  const std::uint8_t again = hw::i2c_read(bus, 0);
  // ST/BSY aside, the configuration reads back as the probe wrote it.
  return config == again && (config & 0x7F) == (hw::kAds1100Config14 & 0x7F);
}

std::int32_t ads1100_probe(std::uint8_t bus, std::uint8_t address) {
  std::int32_t v = hw::ads1100_read(bus, address, kProbeAdcMode);
  if (hw::is_reading(v) && !ads1100_confirmed(bus, address)) return korvex::READ_FAILED;
  return v;
}

// Reads a two-byte register of a pointer-register chip at 0x48 + address.
bool read_register16(std::uint8_t bus, std::uint8_t address, std::uint8_t pointer, int& value) {
  const auto write_byte = static_cast<std::uint8_t>((hw::kLm92Base + address) << 1);
  hw::i2c_start(bus);
  bool ok = hw::i2c_send(bus, write_byte, hw::SEND_CHECK) == 0 && hw::i2c_send(bus, pointer, hw::SEND_CHECK) == 0;
  hw::i2c_stop(bus);
  if (!ok) return false;
  hw::i2c_start(bus);
  ok = hw::i2c_send(bus, static_cast<std::uint8_t>(write_byte | 1), hw::SEND_CHECK) == 0;
  if (ok) {
    const std::uint8_t high = hw::i2c_read(bus, 1);
    value = high * 256 + hw::i2c_read(bus, 0);
  }
  hw::i2c_stop(bus);
  return ok;
}

// An LM75 answers the LM92's transaction too, and would then be read with
// the LM92's scale (21.5 degrees as 43). Its pointer has two bits, so
// register 7 (the LM92's manufacturer id) reads as register 3; on an LM92
// the two differ. Afterwards the pointer goes back to the temperature
// register, which the LM75's driver never sets itself.
bool lm92_confirmed(std::uint8_t bus, std::uint8_t address) {
  int reg3 = 0;
  int reg7 = 0;
  const bool read = read_register16(bus, address, 3, reg3) && read_register16(bus, address, 7, reg7);
  const auto write_byte = static_cast<std::uint8_t>((hw::kLm92Base + address) << 1);
  hw::i2c_start(bus);
  if (hw::i2c_send(bus, write_byte, hw::SEND_CHECK) == 0) hw::i2c_send(bus, 0, hw::SEND_CHECK);
  hw::i2c_stop(bus);
  // A chip that refuses the id register is given the benefit of the doubt.
  return !read || reg3 != reg7;
}

std::int32_t lm92_probe(std::uint8_t bus, std::uint8_t address) {
  std::int32_t v = hw::lm92_readt(bus, address);
  if (hw::is_reading(v) && !lm92_confirmed(bus, address)) return korvex::READ_FAILED;
  return v;
}

hw::Target target_of(const ScanPort& w, std::uint8_t address) {
  return {.bus = w.bus, .grp = w.group, .port = w.port, .speed = w.speed, .address = address};
}

// One single-try transaction; the result in the driver's own terms.
std::int32_t transact(Kind kind, const hw::Target& t) {
  const std::uint8_t bus = t.bus;
  const std::uint8_t address = t.address;
  switch (kind) {
    case Kind::Mux:
    case Kind::Expander: return hw::pcf8574_read(bus, address);
    case Kind::ExpanderA: return hw::pcf8574a_read(bus, address);
    case Kind::Ads1100: return ads1100_probe(bus, address);
    case Kind::Lm92: return lm92_probe(bus, address);
    case Kind::Lm75: return hw::lm75_readt(bus, address);
    case Kind::Sht71T: return hw::sht71_readt(t);
    case Kind::Sht71H: return hw::sht71_readh(t);
    case Kind::Dsdx015a2r: return hw::dsdx015a2r_read(bus);
    case Kind::Qm219: return hw::qm219_readv(t, 0);
    case Kind::Qm208: return hw::qm208_readvh(bus);
    case Kind::Qm207: return hw::qm208_readvl(bus);
    case Kind::Bmp085: return hw::bmp085_read(bus);
    case Kind::Qm214: return hw::qm214_readb(bus);
    case Kind::Qm210: return hw::qm210_readc(bus);
    case Kind::Qm223: return hw::qm223_readc(bus);
    case Kind::Rfid001: {
      hw::RfidText text{};
      return hw::rfid_read(bus, text);
    }
  }
  return korvex::READ_FAILED;
}

bool found(Kind kind, std::int32_t v) {
  switch (kind) {
    case Kind::Mux: return v > 0;
    case Kind::Expander:
    case Kind::ExpanderA: return v >= 0;
    default: return hw::is_reading(v);
  }
}

// Runs one probe at one address; the transaction is ended with a stop
// whatever happened inside it.
std::int32_t run_probe(Kind kind, const ScanPort& w, std::uint8_t address) {
  const hw::Target t = target_of(w, address);
  hw::driver_select(t);
  std::int32_t v = transact(kind, t);
  hw::i2c_stop(t.bus);
  return v;
}

ScanResult result_of(const Probe& p, const ScanPort& w, int address) {
  ScanResult r;
  set_text(r.chipname, p.chipname);
  set_text(r.guess_name, p.guess[p.addresses > 0 ? address : 0]);
  r.bus = w.bus;
  r.group = w.group;
  r.port = w.port;
  r.chipid = p.chipid;
  r.chipaddress = static_cast<std::int16_t>(address);
  r.speed = static_cast<std::int16_t>(w.speed);
  r.function = p.function;
  r.channels = p.in;
  r.outchannels = p.out;
  r.qm217_typ = p.type;
  return r;
}

// What one port has shown so far.
struct PortFindings {
  bool mux = false;       // the multiplexer expander answered
  bool mux_adc = false;   // the multiplexer converter sits at address 0
  bool qm208 = false;     // the two-channel voltage module answered
  bool taken[8] = {};     // addresses held by an ADS1100 or LM92
  int recorded = 0;
  bool full = false;
};

void probe_address(State& st, const Probe& p, const ScanPort& w, int address, std::FILE* report,
                   PortFindings& f, ConfigBatch& batch) {
  std::int32_t v = run_probe(p.kind, w, static_cast<std::uint8_t>(address));
  if (!found(p.kind, v)) return;
  ScanResult r = result_of(p, w, address);
  switch (p.kind) {
    case Kind::Mux: f.mux = true; break;
    case Kind::Qm208: f.qm208 = true; break;
    case Kind::Ads1100:
      if (address == 0 && f.mux) {
        f.mux_adc = true;
        set_text(r.guess_name, kMuxAdcGuess);
        r.channels = kMuxAdcIn;
        r.qm217_typ = kMuxAdcType;
      }
      if (f.mux_adc) {
        r.chipid = kMuxAdcChipid;
        r.function = kMuxAdcFunction;
      }
      f.taken[address] = true;
      break;
    case Kind::Lm92: f.taken[address] = true; break;
    default: break;
  }
  batch.begin();
  if (record_found_device(st, report, r, v))
    ++f.recorded;
  else
    f.full = true;
}

}  // namespace

int probe_port(State& st, const ScanPort& where, std::FILE* report) {
  PortFindings f;
  if (st.scan.found >= kMaxScanResults) return 0;
  // The records of one port are written together after its last probe.
  ConfigBatch batch(st, report);
  hw::driver_select(target_of(where, 0));
  for (const Probe& p : kProbes) {
    if (p.kind == Kind::Qm207 && f.qm208) continue;
    if (p.addresses == 0) {
      probe_address(st, p, where, p.address, report, f, batch);
    } else {
      // An address number an ADS1100 or LM92 holds on this port is not
      // tried again by any later address loop, the PCF8574A's included.
      for (int a = 0; a < p.addresses && !f.full; ++a) {
        if (f.taken[a]) continue;
        probe_address(st, p, where, a, report, f, batch);
      }
    }
    if (f.full) break;
  }
  return f.recorded;
}

}  // namespace tessad
