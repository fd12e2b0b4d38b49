// The history table and its file; the history step's outputs in their order.
#include "tessad/history.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/fd.h"
#include "common/log.h"
#include "common/paths.h"
#include "tessad/markup.h"
#include "tessad/state.h"
#include "tessad/svg.h"
#include "tessad/xml_export.h"

namespace tessad {
namespace {

std::uint32_t little_endian(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return v;
  return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

}  // namespace

void clear_history(State& st) {
  schreibe_log(4, "clearing sensor history...");
  for (auto& ring : st.history) ring.fill(korvex::HISTORY_EMPTY);
}

void load_history_file(State& st) {
  schreibe_logf(4, "reading sensor history data \"%s\" (%d bytes)...", kHistoryFile,
                static_cast<int>(kHistoryFileSize));
  korvex::UniqueFile f(std::fopen(korvex::rooted(kHistoryFile).c_str(), "rb"));
  if (!f) {
    schreibe_logf(2, "*** ERROR: Could not open file \"%s\" for read", kHistoryFile);
    return;
  }
  std::vector<unsigned char> bytes(kHistoryFileSize);
  std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
  // A short file fills the beginning; a sample cut in the middle stays empty.
  std::size_t samples = got / sizeof(float);
  for (std::size_t k = 0; k < samples; ++k) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + k * sizeof v, sizeof v);
    st.history[k / korvex::MAX_HISTORY_SLOTS][k % korvex::MAX_HISTORY_SLOTS] = std::bit_cast<float>(little_endian(v));
  }
}

void history_file_bytes(const HistoryTable& table, std::string& out) {
  out.resize(kHistoryFileSize);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data(), &table, kHistoryFileSize);
  } else {
    for (std::size_t k = 0; k < kHistoryFileSize / sizeof(float); ++k) {
      float sample = table[k / korvex::MAX_HISTORY_SLOTS][k % korvex::MAX_HISTORY_SLOTS];
      std::uint32_t v = little_endian(std::bit_cast<std::uint32_t>(sample));
      std::memcpy(out.data() + k * sizeof v, &v, sizeof v);
    }
  }
}

bool write_history_file(State& st) {
  schreibe_log(4, "writing sensor history data...");
  history_file_bytes(st.history, st.output.file);
  // Synced before the rename: after a crash or a power cut the file is the
  // old one or the new one, never a part of either.
  return publish_file(st.output.file, kHistoryTemp, kHistoryFile, kHistoryFile, true);
}

void write_history_outputs(State& st) {
  write_history_file(st);
  write_history_xml(st);
  write_svg_graphs(st);
}

}  // namespace tessad
