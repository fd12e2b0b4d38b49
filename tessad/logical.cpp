// Logical sensors: the values the rest of the system sees. Built so far: the
// presets, the names and function codes of the configuration, the channel
// copy with its linear correction, the history sums and the publication into
// shared memory. Meta sensors, math steps, minimum/maximum and alarm counts
// are not built yet.
#include <cstdio>
#include <cstring>

#include "common/config_store.h"
#include "common/log.h"
#include "tessad/steps.h"
#include "tessad/text.h"

namespace tessad {

void init_logical_tables(State& st) {
  for (auto& l : st.logical) l = LogicalSensor{};
}

long load_logical_sensors(State& st) {
  sqlite3* db = st.config.get();
  init_logical_tables(st);
  schreibe_config_int(db, "/control/sensors_i2c/flag_logicalsettings", 0);
  long count = lese_config_int(db, "/control/sensors_logical/max_sensors");
  if (static_cast<unsigned long>(count) > static_cast<unsigned long>(korvex::MAX_LOGICAL_SENSORS)) {
    schreibe_logf(2,
                  "Configured value /control/sensors_logical/max_sensors is %ld; larger than MAX_LOGICAL_SENSORS, "
                  "using MAX_LOGICAL_SENSORS=%d instead.",
                  count, korvex::MAX_LOGICAL_SENSORS);
    count = korvex::MAX_LOGICAL_SENSORS;
  }
  long configured = 0;
  char tag[128];
  char buf[korvex::store::kValueSize];
  for (long i = 0; i < count; ++i) {
    LogicalSensor& l = st.logical[i];
    std::snprintf(tag, sizeof tag, "/control/sensors_logical/sensor%ld/function", i);
    l.function = static_cast<std::int16_t>(lese_config_int(db, tag));
    if (l.function <= 0) continue;
    std::snprintf(tag, sizeof tag, "/control/sensors_logical/sensor%ld/name", i);
    lese_config_string(db, tag, buf);
    set_text(l.name, buf);
    ++configured;
  }
  schreibe_logf(3, "Configuration data for %ld logical Sensors read.", configured);
  return configured;
}

void copy_values(State& st) {
  for (const PhysicalSensor& p : st.sensors) {
    if (p.enabled <= 0 || p.channels <= 0) continue;
    for (int k = 0; k < p.channels && k < korvex::MAX_CHANNELS; ++k) {
      const InputChannel& c = p.in[k];
      if (c.mapto_sensor < 0 || c.mapto_sensor >= korvex::MAX_LOGICAL_SENSORS) continue;
      LogicalSensor& l = st.logical[c.mapto_sensor];
      if (c.mapto_math_enabled <= 0) {
        l.value_float = c.raw_float;
        l.value_int = c.raw_int;
        std::memcpy(l.value_text, c.raw_text, sizeof l.value_text);
      } else {
        double v = ((c.raw_float + c.add1) * c.multiply1 + c.add2) * c.multiply2;
        l.value_float = v;
        l.value_int = static_cast<std::int32_t>(v * 100.0);
        std::snprintf(l.value_text, sizeof l.value_text, "%4.2f", v);
      }
    }
  }
  for (int i = 0; i < korvex::MAX_LOGICAL_SENSORS; ++i) st.history_sum[i] += st.logical[i].value_float;
  ++st.history_samples;
}

void zero_history_sums(State& st) {
  st.history_sum.fill(0.0);
  st.history_samples = 0;
}

void interval_average(State& st) {
  for (int i = 0; i < korvex::MAX_LOGICAL_SENSORS; ++i) {
    if (st.history_samples > 0) {
      st.history[i][0] = static_cast<float>(st.history_sum[i] / st.history_samples);
      st.history_sum[i] = 0.0;
    } else {
      st.history[i][0] = static_cast<float>(st.logical[i].value_float);
    }
  }
  st.history_samples = 0;
}

void logic_copy_to_shm(State& st) {
  if (!st.shm.sensordata || !st.shm.sensorcount) return;
  korvex::shm::SensorValueRecord values[korvex::MAX_LOGICAL_SENSORS];
  for (int i = 0; i < korvex::MAX_LOGICAL_SENSORS; ++i) {
    values[i].value_float = st.logical[i].value_float;
    values[i].value_int = st.logical[i].value_int;
    set_text(values[i].value_string, st.logical[i].value_text);
  }
  korvex::shm::publish_values(st.shm.sensordata, st.shm.sensorcount, values, korvex::MAX_LOGICAL_SENSORS);
}

}  // namespace tessad
