#pragma once
// Where a device sits on the buses, as every s_ driver takes it: the bus, the
// group and port of the external bus's selector (ignored on the other
// buses), the delay unit in microseconds, and the address index the chip's
// family adds to its base address (ignored by chips with a fixed address).
#include <cstdint>

namespace hw {

struct Target {
  std::uint8_t bus = 0;
  std::uint8_t grp = 0;
  std::uint8_t port = 0;
  std::int32_t speed = 0;
  std::uint8_t address = 0;
};

// Drivers that keep state between calls (the QM219's channel values, the
// SHT71's measurement in flight) keep one per device, found by its place.
// Up to N places; a further place takes over the slot used longest ago,
// starting from a fresh T.
template <class T, int N = 128>
class DeviceTable {
 public:
  T& at(std::uint8_t bus, std::uint8_t grp, std::uint8_t port, std::uint8_t address) {
    const std::uint32_t key = static_cast<std::uint32_t>(bus) << 24 | static_cast<std::uint32_t>(grp) << 16 |
                              static_cast<std::uint32_t>(port) << 8 | address;
    for (int i = 0; i < used_; ++i) {
      if (slots_[i].key == key) {
        slots_[i].last_use = ++uses_;
        return slots_[i].state;
      }
    }
    int i = used_ < N ? used_++ : oldest();
    slots_[i] = Slot{key, ++uses_, T{}};
    return slots_[i].state;
  }
  void clear() { used_ = 0; }

 private:
  struct Slot {
    std::uint32_t key = 0;
    std::uint64_t last_use = 0;
    T state{};
  };
  int oldest() const {
    int o = 0;
    for (int i = 1; i < used_; ++i) {
      if (slots_[i].last_use < slots_[o].last_use) o = i;
    }
    return o;
  }
  Slot slots_[N];
  int used_ = 0;
  std::uint64_t uses_ = 0;
};

}  // namespace hw
