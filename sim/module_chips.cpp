// The module chip types the board file can place, by board-file type name.
#include <functional>
#include <string>

#include "sim/chip.h"
#include "sim/dualrgb.h"
#include "sim/pcf8574.h"
#include "sim/pcf8583.h"
#include "sim/qm_modules.h"
#include "sim/rfid001.h"

namespace sim {
namespace {

using Factory = std::function<std::unique_ptr<Chip>(Board&, const Placement&)>;

// Pairs a board-file type name with the function that builds its chip from the board and the
// placement.
struct Entry {
  const char* type;
  Factory make;
};

// Several names build the same model with different settings. pcf8574 and pcf8574a differ only in
// the base address, 0x20 or 0x38. qm208 and max1237 build the same Max1237. pcf8583 takes A0 from
// the placement's address, which the constructor masks to one bit, while qm223 and qm210 fix A0 at
// 0 and 1.
const Entry kTypes[] = {
    {"pcf8574", [](Board& b, const Placement& w) { return std::make_unique<Pcf8574>(b, w, 0x20); }},
    {"pcf8574a", [](Board& b, const Placement& w) { return std::make_unique<Pcf8574>(b, w, 0x38); }},
    {"dualrgb", [](Board& b, const Placement& w) { return std::make_unique<DualRgb>(b, w); }},
    {"qm222", [](Board& b, const Placement& w) { return std::make_unique<WordModule>(b, w, 0x1C, 1, 10.0); }},
    {"qm214", [](Board& b, const Placement& w) { return std::make_unique<WordModule>(b, w, 0x1B, 1, 100.0); }},
    {"qm219", [](Board& b, const Placement& w) { return std::make_unique<WordModule>(b, w, 0x1A, 3, 100.0); }},
    {"qm208", [](Board& b, const Placement& w) { return std::make_unique<Max1237>(b, w, true); }},
    {"qm207", [](Board& b, const Placement& w) { return std::make_unique<Max1237>(b, w, false); }},
    {"max1237", [](Board& b, const Placement& w) { return std::make_unique<Max1237>(b, w, true); }},
    {"pcf8583", [](Board& b, const Placement& w) { return std::make_unique<Pcf8583>(b, w, w.addr); }},
    {"qm223", [](Board& b, const Placement& w) { return std::make_unique<Pcf8583>(b, w, 0); }},
    {"qm210", [](Board& b, const Placement& w) { return std::make_unique<Pcf8583>(b, w, 1); }},
    {"rfid001", [](Board& b, const Placement& w) { return std::make_unique<Rfid001>(b, w); }},
};

}  // namespace

// Searches the table in order and returns the first type that matches exactly; a type that is not
// listed yields nullptr, which the caller has to handle.
std::unique_ptr<Chip> make_module_chip(Board& board, const Placement& where) {
  for (const Entry& e : kTypes) {
    if (where.type == e.type) return e.make(board, where);
  }
  return nullptr;
}

}  // namespace sim
