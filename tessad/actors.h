#pragma once
// Actors: 128 numbered switching points, their configuration and the
// requests the switching logic raises for them within a pass.
#include <cstdint>

namespace tessad {

struct State;

struct Actor {
  std::int16_t enabled = 0;
  char name[40] = "";
  std::int16_t type = 0;
  std::int32_t bootdefault = 0;
  std::int32_t mapto_sensor = -1;
  std::int32_t wattmapto_sensor = -1;
};

// A switch request of this pass: pending -1 never, 1 waiting, 0 applied.
struct ActorRequest {
  std::int8_t pending = -1;
  std::int32_t value = -1;
};

// True when n names an actor of the table; anything else is never indexed.
inline bool valid_actor(long n) { return n >= 0 && n < 128; }

// Raises a request; the last one of a pass wins. An actor number outside
// the table is ignored.
void request_actor(State& st, long actor, long value);
// Cancels every request not yet applied.
void reset_actor_requests(State& st);
// Writes one actor's configuration back to the store; false for a number
// outside the table.
bool store_actor(State& st, long actor);

// The steps of the measuring cycle (actors.cpp). The load stores the reload
// counter snapshot.
long load_actors(State& st);
void apply_boot_defaults(State& st);
void actor_copy_from_shm(State& st);
void matrix_actor_copy(State& st);
void actor_copyvalues(State& st);

}  // namespace tessad
