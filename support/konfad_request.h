#pragma once
// The configuration service's handling of one 232-byte request, apart from
// the socket: the checks and the store access, so both are tested (and
// fuzzed) without a datagram.
#include <sqlite3.h>

#include "common/udp.h"

namespace korvex::konfad {

// Why a 232-byte request cannot be served; nullptr when it can: role 'C',
// command 'R' or 'W', both separator bytes 0, a tag that is not empty.
const char* request_fault(const udp::ConfigPacket& req);

// Serves a request that passed request_fault on `db` into `reply` (a copy
// of the request): 'R' puts the first 128 bytes of the stored value into
// the value field, 'W' stores the value field up to its first NUL. False
// when the store failed. The per-request trace is logged at level 4, a
// credential's value as "***".
bool serve_request(sqlite3* db, const udp::ConfigPacket& req, udp::ConfigPacket& reply);

}  // namespace korvex::konfad
