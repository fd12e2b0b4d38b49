/*
 * Models the tag reader as a two-byte command interface. configure turns the card text into eight
 * id bytes and appends their XOR as a ninth check byte, and it sets the poll status. Each write
 * address starts a new command. The second byte selects an answer, which every later read returns
 * until another command completes. Release commands are counted, reported to the board when they
 * happen, and listed by outputs.
 */
#include "sim/rfid001.h"

#include <cstdlib>
#include <string>

#include "sim/board.h"

namespace sim {
namespace {

constexpr std::uint8_t kPoll = 0xAA;
constexpr std::uint8_t kIdByte = 0xB0;
constexpr std::uint8_t kRelease = 0xAB;

// -1 marks a non-hex character, which parse_card treats as failure.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Rfid001::Rfid001(Board& board, Placement where) : Chip(board, std::move(where)) {}

bool Rfid001::parse_card(const std::string& text, std::array<std::uint8_t, 8>& id) {
  if (text.size() != 16) return false;
  for (std::size_t k = 0; k < 8; ++k) {
    const int hi = hex_digit(text[2 * k]);
    const int lo = hex_digit(text[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    // The first digit pair lands in id[7] and the last in id[0].
    id[7 - k] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

void Rfid001::configure(const Params& p) {
  Chip::configure(p);
  std::array<std::uint8_t, 8> id{};
  const bool card = parse_card(p.text("card"), id);
  std::uint8_t check = 0;
  for (std::size_t i = 0; i < id.size(); ++i) {
    id_[i] = id[i];
    // Example: an id of eight zero bytes gives check byte 0.
    check ^= id[i];
  }
  id_[8] = check;
  refuse_id_ = p.integer("refuse_id") != 0;
  // The status defaults to 1 only when the card text parsed.
  status_ = static_cast<std::uint8_t>(p.integer("status", card ? 1 : 0, 0, 255));
}

bool Rfid001::on_address(bool read) {
  // A read address keeps the prepared answer; only a write address starts a new command.
  if (!read) command_bytes_ = 0;
  return true;
}

bool Rfid001::on_write(std::uint8_t byte) {
  // A third byte in one transfer is not acknowledged.
  if (command_bytes_ >= 2) return false;
  // With refuse_id, the argument of 0xB0 is refused, so no id answer is prepared and reads keep
  // the previous answer.
  if (command_bytes_ == 1 && command_[0] == kIdByte && refuse_id_) return false;
  command_[static_cast<std::size_t>(command_bytes_++)] = byte;
  if (command_bytes_ < 2) return true;
  switch (command_[0]) {
    case kPoll:
      answer_ = status_;
      break;
    case kIdByte:
      // Indexes 0..8 are id and check bytes; 9 and above read 0xFF.
      answer_ = command_[1] < id_.size() ? id_[command_[1]] : 0xFF;
      break;
    case kRelease:
      answer_ = 0;
      ++releases_;
      board().outputs_changed(*this);
      break;
    default:
      answer_ = 0xFF;
      break;
  }
  return true;
}

// Nothing clears the answer, so repeated reads return the same byte.
std::uint8_t Rfid001::on_read() { return answer_; }

void Rfid001::outputs(std::vector<std::pair<std::string, std::string>>& out) const {
  if (releases_ > 0) out.emplace_back("releases", std::to_string(releases_));
}

}  // namespace sim
