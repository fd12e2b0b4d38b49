// The module chip types the board file can place, by board-file type name.
#include <functional>
#include <string>

#include "sim/chip.h"

namespace sim {
namespace {

using Factory = std::function<std::unique_ptr<Chip>(Board&, const Placement&)>;

struct Entry {
  const char* type;
  Factory make;
};

// One line per chip type: {"lm75", [](Board& b, const Placement& w) { return std::make_unique<Lm75>(b, w); }},
const Entry kTypes[] = {
    {nullptr, nullptr},
};

}  // namespace

std::unique_ptr<Chip> make_module_chip(Board& board, const Placement& where) {
  for (const Entry& e : kTypes) {
    if (e.type != nullptr && where.type == e.type) return e.make(board, where);
  }
  return nullptr;
}

}  // namespace sim
