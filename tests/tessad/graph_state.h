#pragma once
// Small helpers for the history, XML and SVG tests: a state with one graph
// configured (no database, no board) and text counting.
#include <cstring>
#include <memory>
#include <string>

#include "tessad/state.h"

namespace tessad::test {

// Sensor 0 in use ("Kitchen", temperature, 21.5) in a 557 x 220 graph:
// the plot is 512 wide, so one sample is one pixel and the newest lies at
// x 552; the display range 0/0 puts the plot between y 1 and y 200.
inline std::unique_ptr<State> graph_state() {
  auto st = std::make_unique<State>();
  Settings& set = st->settings;
  set.svg_width = 557;
  set.svg_height = 220;
  set.svg_include_values = 0;
  set.historyinterval = 60;
  std::strcpy(set.unit[1], " deg.C");
  for (auto& ring : st->history) ring.fill(korvex::HISTORY_EMPTY);
  LogicalSensor& s = st->logical[0];
  s.function = 1;
  std::strcpy(s.name, "Kitchen");
  s.value_float = 21.5;
  std::strcpy(s.value_text, "21.50");
  s.display_min = 0.0;
  s.display_max = 0.0;
  return st;
}

inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

inline bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

}  // namespace tessad::test
