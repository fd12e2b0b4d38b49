// konfad's 232-byte request (shorter inputs are padded with zeros, as the
// service only ever sees whole requests). A request it accepts is served on
// an in-memory configuration table; after a write, a read of the same tag
// answers the value written, and every reply keeps the tag it was asked for.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/config_store.h"
#include "common/udp.h"
#include "support/konfad_request.h"
#include "tests/fuzz/check.h"

namespace udp = korvex::udp;
namespace konfad = korvex::konfad;

namespace {

sqlite3* database() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    sqlite3_exec(d, "CREATE TABLE config (tag TEXT, value TEXT); CREATE INDEX config_tag ON config (tag);", nullptr,
                 nullptr, nullptr);
    return d;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  udp::ConfigPacket req;
  std::memset(&req, 0, sizeof req);
  std::memcpy(&req, data, std::min(size, sizeof req));
  if (konfad::request_fault(req) != nullptr) return 0;
  FUZZ_CHECK(req.role == 'C' && req.tag[0] != '\0');

  udp::ConfigPacket reply = req;
  if (!konfad::serve_request(database(), req, reply)) return 0;
  FUZZ_CHECK(std::memcmp(reply.tag, req.tag, sizeof req.tag) == 0);
  if (req.command != 'W') return 0;

  udp::ConfigPacket read = req;
  read.command = 'R';
  udp::ConfigPacket answer = read;
  std::memset(answer.value, 0x55, sizeof answer.value);
  FUZZ_CHECK(konfad::serve_request(database(), read, answer));
  std::size_t len = strnlen(req.value, sizeof req.value);
  FUZZ_CHECK(strnlen(answer.value, sizeof answer.value) == len);
  FUZZ_CHECK(std::memcmp(answer.value, req.value, len) == 0);
  return 0;
}
