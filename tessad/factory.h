#pragma once
// The factory configuration of the modules built into the QM229 and QM226
// controllers, written by the bus scan under the same keys the loads read.
#include <sqlite3.h>

namespace tessad {

// Numeric model codes of the two controller variants with internal modules.
inline constexpr int kModelQm229 = 229;
inline constexpr int kModelQm226 = 226;

// Writes the fixed configuration of the modules built into the controller
// for model codes 229 and 226; other codes write nothing. Returns whether it
// wrote.
bool write_factory_configuration(sqlite3* db, int numeric_model);

}  // namespace tessad
