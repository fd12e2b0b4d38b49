// The module chip types the board file can place, by board-file type name.
#include <functional>
#include <string>

#include "sim/chip.h"
#include "sim/pcf8574.h"

namespace sim {
namespace {

using Factory = std::function<std::unique_ptr<Chip>(Board&, const Placement&)>;

struct Entry {
  const char* type;
  Factory make;
};

const Entry kTypes[] = {
    {"pcf8574", [](Board& b, const Placement& w) { return std::make_unique<Pcf8574>(b, w, 0x20); }},
    {"pcf8574a", [](Board& b, const Placement& w) { return std::make_unique<Pcf8574>(b, w, 0x38); }},
};

}  // namespace

std::unique_ptr<Chip> make_module_chip(Board& board, const Placement& where) {
  for (const Entry& e : kTypes) {
    if (where.type == e.type) return e.make(board, where);
  }
  return nullptr;
}

}  // namespace sim
