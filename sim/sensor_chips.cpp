// The sensor chip types the board file can place, by board-file type name.
#include <functional>
#include <string>

#include "sim/ads1100.h"
#include "sim/bmp085.h"
#include "sim/chip.h"
#include "sim/dsdx015a2r.h"
#include "sim/hdi0811.h"
#include "sim/lm75.h"
#include "sim/lm92.h"
#include "sim/sht71.h"

namespace sim {
namespace {

using Factory = std::function<std::unique_ptr<Chip>(Board&, const Placement&)>;

// Pairs a board-file type name with the factory building that chip.
struct Entry {
  const char* type;
  Factory make;
};

// Every listed type must be constructible from the board and the placement.
template <class T>
std::unique_ptr<Chip> make(Board& b, const Placement& w) {
  return std::make_unique<T>(b, w);
}

const Entry kTypes[] = {
    {"ads1100", make<Ads1100>}, {"lm75", make<Lm75>},       {"lm92", make<Lm92>},
    {"sht71", make<Sht71>},     {"bmp085", make<Bmp085>},   {"hdi0811", make<Hdi0811>},
    {"dsdx015a2r", make<Dsdx015a2r>},
};

}  // namespace

// Linear search on the exact type name; a name not in the table yields nullptr.
std::unique_ptr<Chip> make_sensor_chip(Board& board, const Placement& where) {
  for (const Entry& e : kTypes) {
    if (where.type == e.type) return e.make(board, where);
  }
  return nullptr;
}

}  // namespace sim
