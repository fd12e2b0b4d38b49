// The slave side of one simulated I2C bus, driven edge by edge. Nothing here
// allocates or touches a file: it runs for every line change of every bus.
#include "sim/wire.h"

#include "sim/board.h"
#include "sim/chip.h"

namespace sim {

void Wire::attach(const std::vector<Chip*>& chips) {
  byte_chips_.clear();
  raw_chips_.clear();
  for (Chip* c : chips) {
    if (c->where().bus != bus_) continue;
    (c->raw_wire() ? raw_chips_ : byte_chips_).push_back(c);
  }
  phase_ = Phase::Idle;
  chip_ = nullptr;
  pull_ = false;
}

bool Wire::on_wire(const Chip& chip) const {
  // Only the external bus has the group/port multiplexer in front of its chips.
  if (bus_ != 1) return true;
  return chip.where().group == board_.selected_group() && chip.where().port == board_.selected_port();
}

bool Wire::pulls_low() const {
  if (pull_) return true;
  for (const Chip* c : raw_chips_) {
    if (on_wire(*c) && c->pulls_sda_low()) return true;
  }
  return false;
}

void Wire::lines(bool sda, bool scl) {
  bool was_sda = sda_;
  bool was_scl = scl_;
  sda_ = sda;
  scl_ = scl;
  if (was_scl && scl && sda != was_sda) {
    // Data changing under a high clock is a start (falling) or a stop (rising).
    if (!sda) {
      start();
    } else {
      stop();
    }
  } else if (!was_scl && scl) {
    rising();
  } else if (was_scl && !scl) {
    falling();
  }
  if (!raw_chips_.empty()) {
    bool level = sda_ && !pulls_low();
    for (Chip* c : raw_chips_) {
      if (on_wire(*c)) c->on_lines(level, scl_);
    }
  }
}

void Wire::start() {
  // A repeated start ends the transfer before it, as a stop does.
  if (chip_ != nullptr) chip_->on_stop();
  chip_ = nullptr;
  board_.transfer_starting();
  phase_ = Phase::Address;
  shift_ = 0;
  bits_ = 0;
  pull_ = false;
  acked_ = false;
}

void Wire::stop() {
  if (chip_ != nullptr) chip_->on_stop();
  chip_ = nullptr;
  phase_ = Phase::Idle;
  pull_ = false;
}

void Wire::rising() {
  switch (phase_) {
    case Phase::Address:
    case Phase::Write:
      if (bits_ < 8) {
        shift_ = static_cast<std::uint8_t>((shift_ << 1) | (sda_ ? 1 : 0));
        ++bits_;
      }
      break;
    case Phase::ReadAck:
      master_ack_ = !sda_;
      break;
    default:
      break;
  }
}

void Wire::falling() {
  switch (phase_) {
    case Phase::Address:
      if (bits_ == 8) {
        address_complete();
        phase_ = Phase::AddressAck;
      }
      break;
    case Phase::Write:
      if (bits_ == 8) {
        acked_ = chip_ != nullptr && !chip_->faults().nack_data && chip_->on_write(shift_);
        pull_ = acked_;
        phase_ = Phase::WriteAck;
      }
      break;
    case Phase::AddressAck:
    case Phase::WriteAck: {
      // End of the ninth clock: the slave lets go of its acknowledge.
      pull_ = false;
      bool reading = phase_ == Phase::AddressAck && (shift_ & 1) != 0;
      if (!acked_) {
        phase_ = Phase::Ignore;
      } else if (reading) {
        next_read_byte();
      } else {
        phase_ = Phase::Write;
        shift_ = 0;
        bits_ = 0;
      }
      break;
    }
    case Phase::Read:
      ++bits_;
      if (bits_ < 8) {
        present_bit();
      } else {
        pull_ = false;
        master_ack_ = false;
        phase_ = Phase::ReadAck;
      }
      break;
    case Phase::ReadAck:
      chip_->on_master_ack(master_ack_);
      if (master_ack_ || chip_->sends_after_nack()) {
        next_read_byte();
      } else {
        phase_ = Phase::Ignore;
      }
      break;
    default:
      break;
  }
}

void Wire::address_complete() {
  std::uint8_t address7 = shift_ >> 1;
  bool read = (shift_ & 1) != 0;
  acked_ = false;
  for (Chip* c : byte_chips_) {
    if (c->faults().absent || !on_wire(*c) || !c->answers(address7)) continue;
    if (c->on_address(read)) {
      chip_ = c;
      acked_ = true;
    }
    break;
  }
  pull_ = acked_;
}

void Wire::next_read_byte() {
  std::uint8_t b = chip_->on_read();
  out_byte_ = chip_->faults().ff ? 0xFF : b;
  bits_ = 0;
  phase_ = Phase::Read;
  present_bit();
}

void Wire::present_bit() { pull_ = (out_byte_ & (0x80u >> bits_)) == 0; }

}  // namespace sim
