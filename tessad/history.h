#pragma once
// The history of every logical sensor: 512 samples each, the newest in
// slot 0, kept across restarts in one binary file and published as XML and
// SVG at every history step.
#include <array>
#include <cstddef>
#include <string>

#include "common/values.h"

namespace tessad {

struct State;

inline constexpr const char* kHistoryFile = "/etc/korvexenv/sensorhistory.dat";
// Beside the file, so the rename stays on one file system.
inline constexpr const char* kHistoryTemp = "/etc/korvexenv/sensorhistory.tmp";

using HistoryRing = std::array<float, korvex::MAX_HISTORY_SLOTS>;
using HistoryTable = std::array<HistoryRing, korvex::MAX_LOGICAL_SENSORS>;
// The file is the table as it lies in memory, 4 bytes a sample, no header.
inline constexpr std::size_t kHistoryFileSize = 262144;
static_assert(sizeof(HistoryTable) == kHistoryFileSize);

// The texts of the output files, kept from step to step so that writing
// them allocates only while they still grow.
struct OutputBuffers {
  std::string file;
  std::string svg;
};

// The history table as file bytes (little-endian floats) into out.
void history_file_bytes(const HistoryTable& table, std::string& out);
// Writes the history file under a temporary name, synced, then renamed.
bool write_history_file(State& st);

void clear_history(State& st);
void load_history_file(State& st);
// The history step's files: the history file, its XML and the SVG graphs.
void write_history_outputs(State& st);

}  // namespace tessad
