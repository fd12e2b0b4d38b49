#pragma once
// Remote sensor pages: XML pages of other units, fetched to local files, whose
// values feed logical sensors. The table keeps per page and remote sensor the
// target logical sensor and the last value text; the copy step of the
// logical sensors reads it, the page load and poll fill it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "common/config_store.h"

namespace tessad {

struct State;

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

struct RemoteCounts {
  int pages = 0;          // configured pages
  int enabled_pages = 0;  // pages with enabled > 0
  int xml_sensors = 0;    // remote sensors with a target
};
RemoteCounts load_remote_pages(State& st);

// One remote value out of a page's text: the content of the element at the
// dotted path, at most size-1 bytes, with control characters dropped. A
// number that is not finite or lies beyond what the value representations
// hold is no value ("-2048000.00"); a missing element gives the not-found
// marker "-2048000.2". Any other text is kept, as the copy step reads it.
void read_remote_value(const char* page, const char* path, char* out, std::size_t size);

void remote_poll(State& st);

}  // namespace tessad
