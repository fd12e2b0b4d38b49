/*
 * Checks one configuration request and serves it on an open SQLite store. request_fault must pass
 * first. serve_request then copies the fixed-width tag into a NUL-terminated buffer and either
 * reads the stored value into the reply or stores the request's value field. It returns false only
 * when the store call fails.
 */
#include "support/konfad_request.h"

#include <cstring>

#include "common/config_store.h"
#include "common/log.h"
#include "common/redact.h"

namespace korvex::konfad {

namespace store = korvex::store;

const char* request_fault(const udp::ConfigPacket& req) {
  if (req.role != 'C') return "role is not C";
  if (req.command != 'R' && req.command != 'W') return "command is neither R nor W";
  if (req.tag_end != 0 || req.value_end != 0) return "separator bytes are not 0";
  if (req.tag[0] == '\0') return "empty tag";
  return nullptr;
}

bool serve_request(sqlite3* db, const udp::ConfigPacket& req, udp::ConfigPacket& reply) {
  char tag[udp::kTagSize + 1] = {};
  // strnlen bounds the copy to kTagSize, so a tag that fills the whole field still ends at the
  // extra zero byte.
  std::memcpy(tag, req.tag, strnlen(req.tag, udp::kTagSize));
  if (req.command == 'R') {
    char value[store::kValueSize];
    if (!store::read_string(db, tag, value)) return false;
    std::memset(reply.value, 0, sizeof reply.value);
    // The reply starts as a copy of the request. Clearing the field first keeps request bytes from
    // trailing a shorter stored value.
    std::memcpy(reply.value, value, strnlen(value, udp::kValueSize));
    schreibe_logf(4, "R %s -> \"%s\"", tag, redact::shown_value(tag, value));
    return true;
  }
  char value[udp::kValueSize + 1] = {};
  std::memcpy(value, req.value, strnlen(req.value, udp::kValueSize));
  if (!store::write_string(db, tag, value)) return false;
  schreibe_logf(4, "W %s = \"%s\"", tag, redact::shown_value(tag, value));
  return true;
}

}  // namespace korvex::konfad
