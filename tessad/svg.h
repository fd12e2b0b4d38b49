#pragma once
// One SVG graph per logical sensor in use: its history (or the histories of
// its four meta sources) over a grid, limit lines and a time axis.
#include <string>

namespace tessad {

struct State;

inline constexpr const char* kSvgTemp = "/tmp/svg.tmp";

// The graph of logical sensor `sensor` (0..127) into out (replaced), from
// the settings, the logical sensor table and the history table alone.
void render_svg(std::string& out, const State& st, int sensor);

// Writes the graph of every sensor in use; false when any could not be written.
bool write_svg_graphs(State& st);

}  // namespace tessad
