#pragma once
// The daemons of the suite as tests run them: the segments they need, tessad
// on a simulated board in a TempRoot, a loopback HTTP server to fetch from.
#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "tests/lib/process.h"
#include "tests/lib/root.h"

namespace korvex::test {

// Creates every segment of the suite; false with the reason at the first
// that cannot be created.
bool create_segments(std::string& error);
// Removes every segment; those already gone are skipped.
void remove_segments();

// Removes the segments when it goes, so a following case in the same IPC
// namespace starts without them.
struct SegmentsGone {
  SegmentsGone() = default;
  SegmentsGone(const SegmentsGone&) = delete;
  SegmentsGone& operator=(const SegmentsGone&) = delete;
  ~SegmentsGone() { remove_segments(); }
};

// The board file of a daemon test, relative to the root.
inline constexpr const char* kBoardFile = "/etc/test.board";
// Replaces the board file in one rename, as a running reader expects.
void write_board(const TempRoot& root, const std::string& lines);
// The environment that puts the root's board behind the GPIO seam.
Env board_env(const TempRoot& root);

// The real tessad in the root on its board; stopped when the pointer goes.
std::unique_ptr<Process> start_tessad(const TempRoot& root);
// Waits until tessad's log holds its start line.
bool tessad_started(const TempRoot& root, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// First column of the first row of a query on tessad's live database, ""
// when there is none.
std::string live_value(const TempRoot& root, const char* sql);
// Log level 3, a pass every 20 ms, and one PCF8574 (address 1 on bus 0)
// feeding logical sensor 0, named `name`.
void configure_port_sensor(sqlite3* db, const char* name);

// python3's http.server for `directory` on 127.0.0.1:<port>; wait for
// port_open(port) before fetching.
std::unique_ptr<Process> start_http_server(const TempRoot& root, int port, const std::string& directory);
// Whether something accepts connections on 127.0.0.1:<port>.
bool port_open(int port);

// How often `part` stands in `text` (overlaps counted).
std::size_t count(const std::string& text, const std::string& part);

}  // namespace korvex::test
