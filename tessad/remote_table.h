#pragma once
// The remote sensor values as the page poll keeps them: per page and remote
// sensor the target logical sensor and the last value text. The copy step of
// the logical sensors reads it; the page load and poll fill it.
#include <array>
#include <cstdint>
#include <ctime>

#include "common/config_store.h"

namespace tessad {

inline constexpr int kMaxRemotePages = 32;
inline constexpr int kMaxRemoteSensors = 32;

struct RemoteSensor {
  // Tag and file name as long as the store gives them: a cut name would look
  // up another element, or take and delete another file.
  char xmltag[korvex::store::kValueSize] = "";
  std::int16_t target = -1;  // negative: ignored
  char value[256] = "-2048000.0";
  std::time_t stamp = 0;
};

struct RemotePage {
  std::int16_t enabled = 0;
  char local_filename[korvex::store::kValueSize] = "";
  std::int16_t max_sensors = 0;
  std::int16_t max_age = 0;
  std::array<RemoteSensor, kMaxRemoteSensors> sensors{};
};

struct RemoteTable {
  std::int16_t max_pages = 0;
  std::array<RemotePage, kMaxRemotePages> pages{};
};

}  // namespace tessad
