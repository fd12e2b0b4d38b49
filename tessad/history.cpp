// The history store, XML data files and SVG graphs. Not built yet: the rings
// are kept in memory by the cycle, nothing is written to files.
#include "tessad/steps.h"

namespace tessad {

void clear_history(State& st) {
  for (auto& ring : st.history) ring.fill(korvex::HISTORY_EMPTY);
}

void load_history_file(State&) {}

void write_data_files(State&) {}

void write_history_outputs(State&) {}

}  // namespace tessad
