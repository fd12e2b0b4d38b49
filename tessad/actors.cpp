// Actors: configuration, boot defaults, the requests of the switching
// logic, the output channels that follow the desired values and the
// mirroring of reported values into logical sensors.
#include "tessad/actors.h"

#include <cstdio>

#include "common/config_store.h"
#include "common/log.h"
#include "common/tag.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

// Bounds every loop over the actor table and caps the configured count.
constexpr int kMaxActors = korvex::MAX_LOGICAL_ACTORS;

// Checks mapping targets. The default -1 fails, so an unmapped actor writes no logical sensor.
bool valid_logical(long n) { return n >= 0 && n < korvex::MAX_LOGICAL_SENSORS; }

// "/control/actors/actor<i>/..." and "/control/actors/actormapping<i>/..."
constexpr const char* kActor = "/control/actors/actor";
constexpr const char* kActorMapping = "/control/actors/actormapping";

}  // namespace

long load_actors(State& st) {
  sqlite3* db = st.config.get();
  for (int i = 0; i < kMaxActors; ++i) {
    // Every slot is reset, even those above the configured count. A slot that was enabled before
    // but now lies beyond max_actors ends up disabled, with a name like "Actor 7".
    st.actors[i] = Actor{};
    std::snprintf(st.actors[i].name, sizeof st.actors[i].name, "Actor %d", i);
  }
  // Storing the counter keeps the reload check from firing again.
  st.snapshots.actors = lese_config_int(db, "/control/actors/reload_counter");
  // A negative count makes the loop below run zero times, leaving every actor disabled.
  long n = lese_config_int(db, "/control/actors/max_actors");
  // The table holds 128 actors, whatever the configuration claims.
  if (n > kMaxActors) {
    schreibe_logf(2,
                  "Configured value /control/actors/max_actors is %ld; larger than MAX_LOGICAL_ACTORS, using "
                  "MAX_LOGICAL_ACTORS=%d instead.",
                  n, kMaxActors);
    n = kMaxActors;
  }
  int count = 0;
  for (long i = 0; i < n; ++i) {
    Actor& a = st.actors[i];
    // Only an actor with enabled above 0 has its other fields read. A disabled one keeps the
    // defaults set above, including mapto_sensor -1.
    a.enabled = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kActor, i, "enabled")));
    if (a.enabled <= 0) continue;
    read_text(db, korvex::tag(kActor, i, "name"), a.name);
    a.type = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kActor, i, "type")));
    a.bootdefault = static_cast<std::int32_t>(lese_config_int(db, korvex::tag(kActor, i, "bootdefault")));
    a.mapto_sensor = static_cast<std::int32_t>(lese_config_int(db, korvex::tag(kActor, i, "mapto_sensor")));
    a.wattmapto_sensor = static_cast<std::int32_t>(lese_config_int(db, korvex::tag(kActor, i, "wattmapto_sensor")));
    // count covers enabled actors only, not every slot read.
    ++count;
    schreibe_logf(4, "Read Mapping Data for Actor#%d; will be mapped to logical Sensor %ld (Watts to Sensor %ld), Bootefault:%ld",
                  static_cast<int>(i), static_cast<long>(a.mapto_sensor), static_cast<long>(a.wattmapto_sensor),
                  static_cast<long>(a.bootdefault));
  }
  schreibe_logf(3, "Actor configuration for %d Actors read.", count);
  return count;
}

bool store_actor(State& st, long actor) {
  if (!valid_actor(actor)) return false;
  sqlite3* db = st.config.get();
  const Actor& a = st.actors[actor];
  // The store results are not checked, so true only means the actor number was valid.
  schreibe_config_int(db, korvex::tag(kActor, actor, "enabled"), a.enabled);
  schreibe_config_string(db, korvex::tag(kActor, actor, "name"), a.name);
  schreibe_config_int(db, korvex::tag(kActor, actor, "type"), a.type);
  // enabled is written under both actor<i> and actormapping<i>, keeping the two tags in step.
  schreibe_config_int(db, korvex::tag(kActorMapping, actor, "enabled"), a.enabled);
  schreibe_config_int(db, korvex::tag(kActor, actor, "bootdefault"), a.bootdefault);
  schreibe_config_int(db, korvex::tag(kActor, actor, "mapto_sensor"), a.mapto_sensor);
  schreibe_config_int(db, korvex::tag(kActor, actor, "wattmapto_sensor"), a.wattmapto_sensor);
  return true;
}

void apply_boot_defaults(State& st) {
  // Nothing happens while the write segment is not attached.
  if (!st.shm.actor_w_data) return;
  korvex::shm::SensorValueRecord* w = st.shm.actor_w_data.records();
  // Every slot gets its boot default. A disabled actor's default stays 0 from the reset in
  // load_actors.
  for (int i = 0; i < kMaxActors; ++i) w[i].value_int = st.actors[i].bootdefault;
}

void request_actor(State& st, long actor, long value) {
  if (!valid_actor(actor)) return;
  // pending 1 marks the request for matrix_actor_copy. A second request in the same pass
  // overwrites value, so the last one wins.
  st.requests[actor].pending = 1;
  st.requests[actor].value = static_cast<std::int32_t>(value);
}

void reset_actor_requests(State& st) {
  // Each request goes back to pending -1 and value -1.
  for (ActorRequest& r : st.requests) r = ActorRequest{};
}

// Reported values into the logical sensors they are mapped to.
void actor_copy_from_shm(State& st) {
  if (!st.shm.actor_r_data) return;
  const korvex::shm::SensorValueRecord* r = st.shm.actor_r_data.records();
  for (int i = 0; i < kMaxActors; ++i) {
    const Actor& a = st.actors[i];
    if (a.enabled <= 0) continue;
    // v is the actor's reported integer from slot i of the read segment.
    std::int32_t v = r[i].value_int;
    // The sensor is written only when v differs from its value_int. Example: v 1 over a sensor at
    // 0 sets int 1, float 1.0 and text "1".
    if (valid_logical(a.mapto_sensor) && v != st.logical[a.mapto_sensor].value_int) {
      LogicalSensor& l = st.logical[a.mapto_sensor];
      l.value_int = v;
      l.value_float = v;
      std::snprintf(l.value_text, sizeof l.value_text, "%ld", static_cast<long>(v));
    }
    // The change test uses the integer v, but the sensor is filled from the record's value_float.
    // For example, 12.5 gives the text "12.50" and value_int from hundredths().
    if (valid_logical(a.wattmapto_sensor) && v != st.logical[a.wattmapto_sensor].value_int) {
      LogicalSensor& l = st.logical[a.wattmapto_sensor];
      double d = r[i].value_float;
      l.value_float = d;
      l.value_int = hundredths(d);
      std::snprintf(l.value_text, sizeof l.value_text, "%4.2f", d);
    }
  }
}

// Pending requests into SHM_Actor_w_data.
void matrix_actor_copy(State& st) {
  if (!st.shm.actor_w_data) return;
  for (int i = 0; i < kMaxActors; ++i) {
    ActorRequest& r = st.requests[i];
    // Only pending 1 is written; -1 (never raised) and 0 (already applied) are skipped. Setting 0
    // afterwards keeps the request from being written again in the next pass.
    if (r.pending < 1) continue;
    korvex::shm::write_actor_command(st.shm.actor_w_data, i, r.value);
    r.pending = 0;
  }
}

// Output channels follow the desired value of their actor; the actor's
// reported value becomes what its channel was set to.
void actor_copyvalues(State& st) {
  // Both segments are needed, since channels read the desired values and the reported values are
  // written back.
  if (!st.shm.actor_w_data || !st.shm.actor_r_data) return;
  const korvex::shm::SensorValueRecord* w = st.shm.actor_w_data.records();
  korvex::shm::SensorValueRecord* r = st.shm.actor_r_data.records();
  for (int m = 0; m < korvex::MAX_SENSORS; ++m) {
    PhysicalSensor& p = st.sensors[m];
    if (p.enabled <= 0 || p.outchannels <= 0) continue;
    // j is bounded by MAX_CHANNELS as well as outchannels, so a larger configured count does not
    // run past p.out.
    for (int j = 0; j < p.outchannels && j < korvex::MAX_CHANNELS; ++j) {
      OutputChannel& o = p.out[j];
      int a = o.mapfrom_actor;
      if (!valid_actor(a)) continue;
      // Any positive desired value turns the channel on: 5 gives 1, while 0 or -3 give 0.
      int out = w[a].value_int > 0 ? 1 : 0;
      o.out_value_int = out;
      o.out_value_float = out;
      std::snprintf(o.out_value_string, sizeof o.out_value_string, "%d", out);
      schreibe_logf(4, "Sensor %d ch%d Outvalue: %d (mapped from Actor %d)", m, j, out, a);
      // The reported value copies the desired integer as it is (5 stays 5), not the 0/1 channel
      // value.
      r[a].value_int = w[a].value_int;
    }
  }
}

}  // namespace tessad
