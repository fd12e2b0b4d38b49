/*
 * Helpers that daemon tests combine: shared segments created and removed from the suite's list, a
 * board file swapped in and exposed through KORVEX_BOARD, and tessad and a python3 HTTP server
 * started as Process children in the root. Results are observed through tessad's log, its live
 * SQLite database and a loopback connect. A typical order is segments, board, configuration,
 * start, then waiting on tessad_started before reading values.
 */
#include "tests/lib/daemons.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>

#include "common/config_store.h"
#include "common/fd.h"
#include "common/replace_file.h"
#include "common/shm.h"

namespace korvex::test {

bool create_segments(std::string& error) {
  // This stops at the first failure, and segments created before it stay, so callers rely on
  // remove_segments or SegmentsGone to clear them.
  for (const auto& seg : korvex::shm::kSegments) {
    if (!korvex::shm::create(seg.id, error)) return false;
  }
  return true;
}

void remove_segments() {
  std::string error;
  // Errors are ignored so one missing segment does not stop the removal of the rest.
  for (const auto& seg : korvex::shm::kSegments) korvex::shm::remove(seg.id, error);
}

void write_board(const TempRoot& root, const std::string& lines) {
  korvex::replace_file(root.path(kBoardFile), lines);
}

// The variable holds the board file's absolute path inside the root.
Env board_env(const TempRoot& root) { return Env{{{"KORVEX_BOARD", root.path(kBoardFile)}}}; }

std::unique_ptr<Process> start_tessad(const TempRoot& root) {
  return std::make_unique<Process>(std::vector<std::string>{bin("tessad")}, root.dir(), board_env(root));
}

bool tessad_started(const TempRoot& root, std::chrono::milliseconds timeout) {
  // The log file is reread on each poll until the start line appears.
  return eventually(
      [&] { return root.read("/www/reports/tessad.log").find("tessad V 1.90 started") != std::string::npos; },
      timeout);
}

std::string live_value(const TempRoot& root, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  // The database is opened read-only so the check cannot change what tessad writes.
  if (sqlite3_open_v2(root.path("/tmp/var.s3db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // Waits up to 500 ms on a lock held by the running tessad rather than failing at once.
    sqlite3_busy_timeout(db, 500);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      // A NULL column comes back as "".
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    // sqlite3_finalize and sqlite3_close accept null, so this cleanup also runs after a failed
    // prepare or open.
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

void configure_port_sensor(sqlite3* db, const char* name) {
  schreibe_config_int(db, "/control/tessad/log_level", 3);
  schreibe_config_int(db, "/control/tessad/delay_between_measurements", 20);
  schreibe_config_int(db, "/control/sensors_i2c/max_sensors", 1);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/enabled", 1);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/chipid", 78);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/chipaddress", 1);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/channels", 1);
  schreibe_config_int(db, "/control/sensors_i2c/sensor0/channel0/mapto_sensor", 0);
  schreibe_config_int(db, "/control/sensors_logical/max_sensors", 1);
  schreibe_config_int(db, "/control/sensors_logical/sensor0/function", 12);
  schreibe_config_string(db, "/control/sensors_logical/sensor0/name", name);
}

std::unique_ptr<Process> start_http_server(const TempRoot& root, int port, const std::string& directory) {
  return std::make_unique<Process>(std::vector<std::string>{"python3", "-m", "http.server", std::to_string(port),
                                                            "--bind", "127.0.0.1", "--directory", directory},
                                   root.dir());
}

// This returns false both when nothing listens and when the socket could not be made, since
// connect then fails on the invalid descriptor.
bool port_open(int port) {
  korvex::UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search restarts one past each hit, so overlaps count: "aa" stands twice in "aaa".
  for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

}  // namespace korvex::test
