#pragma once
// The wire decoder of one I2C bus. It watches the two lines as the master
// drives them and plays the slave side: start and stop conditions, address
// and data bits sampled on the rising clock, the slave's acknowledge and data
// bits put on the data line from the falling clock edge before they are read.
// The byte interface of sim::Chip gets the decoded transfer; raw-wire chips
// see every line change and pull the data line themselves.
#include <cstdint>
#include <vector>

namespace sim {

class Board;
class Chip;

class Wire {
 public:
  Wire(Board& board, int bus) : board_(board), bus_(bus) {}
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  int bus() const { return bus_; }

  // The chips placed on this bus (after every board-file read). Drops any
  // transfer in flight: the chips it talked to may be gone.
  void attach(const std::vector<Chip*>& chips);

  // Levels the master drives (released = high); called when either changed.
  void lines(bool sda, bool scl);
  bool master_sda() const { return sda_; }
  bool master_scl() const { return scl_; }

  // Whether a slave holds the data line low right now.
  bool pulls_low() const;

 private:
  enum class Phase : std::uint8_t { Idle, Address, AddressAck, Write, WriteAck, Read, ReadAck, Ignore };

  void start();
  void stop();
  void rising();
  void falling();
  void address_complete();
  void present_bit();
  void next_read_byte();
  bool on_wire(const Chip& chip) const;

  Board& board_;
  int bus_;
  std::vector<Chip*> byte_chips_;
  std::vector<Chip*> raw_chips_;

  bool sda_ = true;
  bool scl_ = true;
  Phase phase_ = Phase::Idle;
  std::uint8_t shift_ = 0;
  std::uint8_t bits_ = 0;
  std::uint8_t out_byte_ = 0;
  bool pull_ = false;        // our acknowledge or a 0 data bit on the line
  bool acked_ = false;       // the slave acknowledged the last address/byte
  bool master_ack_ = false;  // the master pulled the line on the ninth clock
  Chip* chip_ = nullptr;     // the addressed chip of the transfer in flight
};

}  // namespace sim
