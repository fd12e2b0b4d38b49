#pragma once
// The state file "<board file>.state": one line per output with its latest
// value, "<key> <value>". The key names the output:
//   pin PA29
//   chip <type> bus=<n> group=<g> port=<p> addr=<a> <output>
//   serial <type> dev=<path> [unit=<name>] <output>
//   http <type> addr=<a> port=<n> [unit=<name>] <output>
// and the value is the rest of the line. Several processes write it (every
// program on the simulated board, and simad for the peers): each merges only
// its own lines into what is there.
#include <string>
#include <vector>

namespace sim {

struct StateLine {
  std::string key;
  std::string value;
};

// Splits a state-file line into key and value; false for a line that is not one.
bool split_state_line(const std::string& line, StateLine& out);

// Replaces or appends `mine` in the state file, under an exclusive flock on
// "<state>.lock", and renames a complete new file into place. A failure is
// reported on standard error once per `reported` flag and returns false.
bool merge_state_file(const std::string& state, const std::vector<StateLine>& mine, bool& reported);

}  // namespace sim
