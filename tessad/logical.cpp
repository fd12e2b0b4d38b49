// Logical sensors: the presets, the configuration load, the copy step of
// every pass (remote values, channels, meta sensors, math, minimum and
// maximum, alarm count, history sums), the interval average, writing one
// sensor back and the publication into shared memory.
#include "tessad/logical.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/config_store.h"
#include "common/log.h"
#include "common/paths.h"
#include "common/replace_file.h"
#include "common/tag.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

constexpr int kMaxLogical = korvex::MAX_LOGICAL_SENSORS;
// Passes beyond the stored maximum or minimum before it moves; keeps a noisy
// sensor from writing the configuration database in every pass.
constexpr int kExtremeHold = 10;
// The trace never grows past this; a larger one is cut.
constexpr std::size_t kMathTraceLimit = 256 * 1024;

// Also rejects the -1 that marks an unmapped channel or a missing source.
bool valid_logical(long n) { return n >= 0 && n < kMaxLogical; }

// "/control/sensors_logical/sensor<i>/..."
constexpr const char* kSensor = "/control/sensors_logical/sensor";

// A result that is not finite, or whose text would not fit, is no value:
// a cut text would read back as another number.
void set_value(LogicalSensor& l, double v, const char* fmt) {
  constexpr int kRoom = static_cast<int>(sizeof l.value_text);
  // snprintf returns the length the full text would need; a result of kRoom or more means the text
  // was cut. For example, "%4.2f" of 1e300 has over 300 digits and so becomes no value.
  if (std::isfinite(v) && std::snprintf(l.value_text, sizeof l.value_text, fmt, v) < kRoom) {
    l.value_float = v;
    l.value_int = hundredths(v);
    return;
  }
  l.value_float = korvex::NO_READING;
  l.value_int = korvex::LIVE_INT_UNSET;
  // The text is reset to the same marker that the factory configuration writes for "no value".
  set_text(l.value_text, "-2048000.00");
}

// A colour that is not six characters long falls back to its preset.
void colour_fallback(char* colour, std::size_t size, const char* preset) {
  // An empty or mistyped colour, for example "fff", is replaced by the preset.
  if (std::strlen(colour) != 6) set_text(colour, size, preset);
}

void read_sensor(sqlite3* db, long i, LogicalSensor& l) {
  auto i16 = [&](const char* tag) { return static_cast<std::int16_t>(lese_config_int(db, tag)); };
  read_text(db, korvex::tag(kSensor, i, "name"), l.name);
  read_text(db, korvex::tag(kSensor, i, "comment"), l.comment);
  l.qm217_typ = i16(korvex::tag(kSensor, i, "qm217_typ"));
  // The start_ fields keep the values as loaded, separate from the live ones that later passes
  // overwrite.
  l.value_int = l.start_int = static_cast<std::int32_t>(lese_config_int(db, korvex::tag(kSensor, i, "value_int")));
  l.value_float = l.start_float = lese_config_float(db, korvex::tag(kSensor, i, "value_float"));
  read_text(db, korvex::tag(kSensor, i, "value_string"), l.value_text);
  set_text(l.start_text, l.value_text);
  l.limit_min = lese_config_float(db, korvex::tag(kSensor, i, "limit_min"));
  l.limit_max = lese_config_float(db, korvex::tag(kSensor, i, "limit_max"));
  l.display_min = lese_config_float(db, korvex::tag(kSensor, i, "display_min"));
  l.display_max = lese_config_float(db, korvex::tag(kSensor, i, "display_max"));
  l.minimum = lese_config_float(db, korvex::tag(kSensor, i, "minimum"));
  l.maximum = lese_config_float(db, korvex::tag(kSensor, i, "maximum"));
  read_text(db, korvex::tag(kSensor, i, "meta/background"), l.background);
  read_text(db, korvex::tag(kSensor, i, "meta/grid"), l.grid);
  read_text(db, korvex::tag(kSensor, i, "graph"), l.graph);
  l.line = i16(korvex::tag(kSensor, i, "line"));
  l.meta_enabled = i16(korvex::tag(kSensor, i, "meta/enabled"));
  for (int k = 0; k < kMetaSources; ++k) {
    // meta/<k> holds the index of the logical sensor that source k takes its value from.
    l.meta[k] = i16(korvex::tag(kSensor, i, "meta/", k));
    l.meta_line[k] = i16(korvex::tag(kSensor, i, "meta/", k, "line"));
    read_text(db, korvex::tag(kSensor, i, "meta/", k, "graph"), l.meta_graph[k]);
  }
  l.math_enabled = i16(korvex::tag(kSensor, i, "math/enabled"));
  for (int k = 0; k < kMathSteps; ++k) {
    l.math_op[k] = i16(korvex::tag(kSensor, i, "math/", k, "operation"));
    l.math_source[k] = i16(korvex::tag(kSensor, i, "math/", k, "source"));
    l.math_constant[k] = lese_config_float(db, korvex::tag(kSensor, i, "math/", k, "constant"));
  }
  // A default-constructed sensor supplies the fallback values for the checks below.
  const LogicalSensor preset;
  // An extreme no reading could have set (a stored "inf" or a number of
  // hundreds of digits) starts over.
  if (!korvex::representable(l.minimum)) l.minimum = preset.minimum;
  if (!korvex::representable(l.maximum)) l.maximum = preset.maximum;
  colour_fallback(l.background, sizeof l.background, preset.background);
  colour_fallback(l.grid, sizeof l.grid, preset.grid);
  colour_fallback(l.graph, sizeof l.graph, preset.graph);
  for (int k = 0; k < kMetaSources; ++k) colour_fallback(l.meta_graph[k], sizeof l.meta_graph[k], preset.meta_graph[k]);
}

// ---- copy-values steps ----------------------------------------------------------

void copy_remote_values(State& st) {
  const RemoteTable& r = st.remote;
  // Both counts are clamped to the table sizes, so a bad configured count cannot read past the
  // tables.
  int pages = r.max_pages < kMaxRemotePages ? r.max_pages : kMaxRemotePages;
  for (int a = 0; a < pages; ++a) {
    const RemotePage& page = r.pages[a];
    int n = page.max_sensors < kMaxRemoteSensors ? page.max_sensors : kMaxRemoteSensors;
    for (int i = 0; i < n; ++i) {
      const RemoteSensor& rs = page.sensors[i];
      if (!valid_logical(rs.target)) continue;
      LogicalSensor& l = st.logical[rs.target];
      set_text(l.value_text, rs.value);
      // Text that is not a number gives 0.0 from atof, while the text itself is kept as received.
      l.value_float = std::atof(rs.value);
      l.value_int = hundredths(l.value_float);
    }
  }
}

void copy_channel_values(State& st) {
  for (const PhysicalSensor& p : st.sensors) {
    // Disabled modules and modules without input channels feed nothing.
    if (p.enabled <= 0 || p.channels <= 0) continue;
    for (int k = 0; k < p.channels && k < korvex::MAX_CHANNELS; ++k) {
      const InputChannel& c = p.in[k];
      if (!valid_logical(c.mapto_sensor)) continue;
      LogicalSensor& l = st.logical[c.mapto_sensor];
      // Without math the raw reading passes through as it is, text included. With math, for
      // example raw 2.5, add1 -0.5, multiply1 10, add2 1 and multiply2 2 give ((2.0 * 10) + 1) * 2
      // = 42, shown as "42.00".
      if (c.mapto_math_enabled <= 0) {
        l.value_float = c.raw_float;
        l.value_int = c.raw_int;
        std::memcpy(l.value_text, c.raw_text, sizeof l.value_text);
      } else {
        set_value(l, ((c.raw_float + c.add1) * c.multiply1 + c.add2) * c.multiply2, "%4.2f");
      }
    }
  }
}

void copy_meta_values(State& st) {
  for (LogicalSensor& l : st.logical) {
    // Only source 0 is copied; the other meta sources are not read here.
    if (l.meta_enabled <= 0 || !valid_logical(l.meta[0])) continue;
    const LogicalSensor& src = st.logical[l.meta[0]];
    // A sensor that names itself as its source is skipped.
    if (&src == &l) continue;
    // Sensors are handled in index order, so a source with a higher index that is itself a meta
    // sensor still holds its value from the previous pass.
    l.value_float = src.value_float;
    l.value_int = src.value_int;
    std::memcpy(l.value_text, src.value_text, sizeof l.value_text);
  }
}

void trace_append(std::string& trace, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void trace_append(std::string& trace, const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  // A line that would push the trace past the limit is dropped whole, and so are all later lines;
  // vsnprintf already cut any line beyond 511 characters.
  if (trace.size() + std::strlen(line) <= kMathTraceLimit) trace += line;
}

// One math step on sensor i; appends its trace line.
void math_step(State& st, int i, int k, std::string& trace) {
  LogicalSensor& l = st.logical[i];
  int op = l.math_op[k];
  int src = l.math_source[k];
  // Room for "%9.2f" of any constant the configuration holds.
  char operand_text[320];
  double operand;
  // A source of 0 or more names a sensor; a negative one selects the step's constant.
  if (src >= 0) {
    // A source beyond the table has no value to give.
    operand = valid_logical(src) ? st.logical[src].value_float : korvex::NO_READING;
    std::snprintf(operand_text, sizeof operand_text, "(sensor %d)", src);
  } else {
    operand = l.math_constant[k];
    std::snprintf(operand_text, sizeof operand_text, "%9.2f", operand);
  }
  trace_append(trace, "Sensor %d math operation %d: ", i, k);
  // Each step starts from the sensor's current value, which the previous step has already set. For
  // example, assign 10, then multiply by sensor 2 holding 3, gives 30.
  double v = l.value_float;
  switch (op) {
    case kMathAssign:
      v = operand;
      trace_append(trace, "(sensor %d) = %s\n", i, operand_text);
      break;
    case kMathAdd:
      v += operand;
      trace_append(trace, "(sensor %d) = (sensor %d) + %s\n", i, i, operand_text);
      break;
    case kMathSub:
      v -= operand;
      trace_append(trace, "(sensor %d) = (sensor %d) - %s\n", i, i, operand_text);
      break;
    case kMathMul:
      v *= operand;
      trace_append(trace, "(sensor %d) = (sensor %d) * %s\n", i, i, operand_text);
      break;
    case kMathDiv:
      if (operand != 0.0) {
        v /= operand;
        trace_append(trace, "(sensor %d) = (sensor %d) / %s\n", i, i, operand_text);
      } else {
        // Dividing by zero gives no reading instead of an infinity; set_value then formats that
        // marker.
        v = korvex::NO_READING;
        trace_append(trace, "(sensor %d) = (sensor %d) / %s ERROR: Division by Zero !\n", i, i, operand_text);
      }
      break;
    default:
      // An unknown operation leaves the value as it is.
      trace_append(trace, "(sensor %d) = (sensor %d)\n", i, i);
      break;
  }
  // "%9.2f" pads to nine characters, so 30 is stored as "    30.00".
  set_value(l, v, "%9.2f");
}

// Replaces the trace file through a temporary name beside it. A failure is
// logged when it starts, not in every pass while it lasts.
void write_math_trace(LogicalRun& run) {
  korvex::Replace r = korvex::replace_file(korvex::rooted(kMathTraceFile), run.math_trace);
  const bool failed = r != korvex::Replace::ok;
  if (failed && !run.math_trace_failed) {
    if (r == korvex::Replace::open_failed)
      schreibe_logf(2, "*** ERROR: Could not open file \"%s\" for write", kMathTraceFile);
    else if (r == korvex::Replace::write_failed)
      schreibe_logf(2, "*** ERROR: Could not write file \"%s\"", kMathTraceFile);
    else
      schreibe_logf(2, "*** ERROR: Could not move file \"%s.tmp\" to \"%s\"", kMathTraceFile, kMathTraceFile);
  }
  // The flag is cleared by the next success, so a later failure is logged again.
  run.math_trace_failed = failed;
}

void run_math(State& st) {
  std::string& trace = st.logic.math_trace;
  trace.clear();
  // Sensors run in index order, so a step that reads a sensor with a higher index gets that
  // sensor's value from before its own math of this pass.
  for (int i = 0; i < kMaxLogical; ++i) {
    if (st.logical[i].math_enabled <= 0) continue;
    for (int k = 0; k < kMathSteps; ++k)
      if (st.logical[i].math_op[k] >= 0) math_step(st, i, k, trace);
  }
  // Written only when it changed (the steps rarely do), or until a failed
  // write has gone through.
  if (trace != st.logic.math_trace_written || st.logic.math_trace_failed) {
    st.logic.math_trace_written = trace;
    write_math_trace(st.logic);
  }
}

void track_extremes(State& st) {
  sqlite3* db = st.config.get();
  for (int i = 0; i < kMaxLogical; ++i) {
    LogicalSensor& l = st.logical[i];
    // Sensors without a function are not configured and keep their extremes untouched.
    if (l.function <= 0) continue;
    double v = l.value_float;
    // A missing reading is no extreme: it must not become the stored minimum;
    // nor may a number that is not finite or beyond the representations.
    if (!korvex::has_value(v) || !korvex::representable(v)) {
      l.above_count = l.below_count = 0;
      continue;
    }
    if (v > l.maximum) {
      // A value must stay above the maximum for kExtremeHold + 1 = 11 passes in a row. The value
      // of that eleventh pass is stored, not the highest one seen.
      if (++l.above_count > kExtremeHold) {
        l.above_count = 0;
        l.maximum = v;
        schreibe_config_float(db, korvex::tag(kSensor, i, "maximum"), v);
      }
    } else {
      // Any pass not above the maximum restarts the count.
      l.above_count = 0;
    }
    if (v < l.minimum) {
      if (++l.below_count > kExtremeHold) {
        l.below_count = 0;
        l.minimum = v;
        schreibe_config_float(db, korvex::tag(kSensor, i, "minimum"), v);
      }
    } else {
      l.below_count = 0;
    }
  }
}

void count_alarms(State& st) {
  int alarms = 0;
  for (const LogicalSensor& l : st.logical) {
    if (l.function <= 0) continue;
    // A NaN value fails both comparisons and raises no alarm.
    if (l.value_float > l.limit_max) ++alarms;
    if (l.value_float < l.limit_min) ++alarms;
  }
  st.logic.alarm_count = static_cast<std::int16_t>(alarms);
}

}  // namespace

void init_logical_tables(State& st) {
  for (auto& l : st.logical) l = LogicalSensor{};
  st.logic.alarm_count = 0;
}

long load_logical_sensors(State& st) {
  sqlite3* db = st.config.get();
  init_logical_tables(st);
  // The flag is cleared before the sensors are read.
  schreibe_config_int(db, "/control/sensors_i2c/flag_logicalsettings", 0);
  long count = lese_config_int(db, "/control/sensors_logical/max_sensors");
  // The unsigned comparison also catches negative counts: -1 becomes huge and is clamped to
  // kMaxLogical.
  if (static_cast<unsigned long>(count) > static_cast<unsigned long>(kMaxLogical)) {
    schreibe_logf(2,
                  "Configured value /control/sensors_logical/max_sensors is %ld; larger than MAX_LOGICAL_SENSORS, "
                  "using MAX_LOGICAL_SENSORS=%d instead.",
                  count, kMaxLogical);
    count = kMaxLogical;
  }
  for (LogicalSensor& l : st.logical) l.function = 0;
  long configured = 0;
  for (long i = 0; i < count; ++i) {
    LogicalSensor& l = st.logical[i];
    l.function = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kSensor, i, "function")));
    // Only the function is read for unused slots; everything else keeps the defaults set by
    // init_logical_tables.
    if (l.function <= 0) continue;
    read_sensor(db, i, l);
    schreibe_logf(4,
                  "Read Config Data for LogicS.#%ld: Name:%s, Function:%d, intV:%ld, floatV:%4.2f, StringV:%s, "
                  "minLimit:%4.2f, maxLimit:%4.2f, minDisplay:%4.2f, maxDisplay:%4.2f, Minimum:%4.2f, Maximum:%4.2f",
                  i, l.name, l.function, static_cast<long>(l.value_int), l.value_float, l.value_text, l.limit_min,
                  l.limit_max, l.display_min, l.display_max, l.minimum, l.maximum);
    ++configured;
  }
  schreibe_logf(3, "Configuration data for %ld logical Sensors read.", configured);
  // Returns the number of sensors with a function, not the configured count.
  return configured;
}

// The order matters. Math sees the values the remote, channel and meta steps just copied, while
// extremes, alarms and history sums use the results after math.
void copy_values(State& st) {
  copy_remote_values(st);
  copy_channel_values(st);
  copy_meta_values(st);
  run_math(st);
  track_extremes(st);
  count_alarms(st);
  // Every slot is summed, configured or not.
  for (int i = 0; i < kMaxLogical; ++i) st.history_sum[i] += st.logical[i].value_float;
  ++st.history_samples;
}

void zero_history_sums(State& st) {
  st.history_sum.fill(0.0);
  st.history_samples = 0;
}

void interval_average(State& st) {
  for (int i = 0; i < kMaxLogical; ++i) {
    if (st.history_samples > 0) {
      // For example, a sum of 63.0 over 3 samples stores 21.0. With no samples since the last
      // average, the current value is stored instead.
      st.history[i][0] = static_cast<float>(st.history_sum[i] / st.history_samples);
      st.history_sum[i] = 0.0;
    } else {
      st.history[i][0] = static_cast<float>(st.logical[i].value_float);
    }
  }
  st.history_samples = 0;
}

// Writes back the name, limits, current value and extremes; meta, math and colour settings are not
// written. An index outside the table returns false.
bool write_logical_sensor(State& st, int index) {
  if (!valid_logical(index)) return false;
  sqlite3* db = st.config.get();
  const LogicalSensor& l = st.logical[index];
  schreibe_config_string(db, korvex::tag(kSensor, index, "name"), l.name);
  schreibe_config_string(db, korvex::tag(kSensor, index, "comment"), l.comment);
  schreibe_config_int(db, korvex::tag(kSensor, index, "function"), l.function);
  schreibe_config_int(db, korvex::tag(kSensor, index, "qm217_typ"), l.qm217_typ);
  schreibe_config_int(db, korvex::tag(kSensor, index, "value_int"), l.value_int);
  schreibe_config_float(db, korvex::tag(kSensor, index, "value_float"), l.value_float);
  schreibe_config_string(db, korvex::tag(kSensor, index, "value_string"), l.value_text);
  schreibe_config_float(db, korvex::tag(kSensor, index, "limit_min"), l.limit_min);
  schreibe_config_float(db, korvex::tag(kSensor, index, "limit_max"), l.limit_max);
  schreibe_config_float(db, korvex::tag(kSensor, index, "display_min"), l.display_min);
  schreibe_config_float(db, korvex::tag(kSensor, index, "display_max"), l.display_max);
  schreibe_config_float(db, korvex::tag(kSensor, index, "minimum"), l.minimum);
  schreibe_config_float(db, korvex::tag(kSensor, index, "maximum"), l.maximum);
  schreibe_logf(3, "Configuration data for logical Sensor %d written.", index);
  return true;
}

void logic_copy_to_shm(State& st) {
  // Both shared-memory mappings are needed; without either one the step does nothing.
  if (!st.shm.sensordata || !st.shm.sensorcount) return;
  korvex::shm::SensorValueRecord values[kMaxLogical];
  for (int i = 0; i < kMaxLogical; ++i) {
    values[i].value_float = st.logical[i].value_float;
    values[i].value_int = st.logical[i].value_int;
    set_text(values[i].value_string, st.logical[i].value_text);
  }
  // All kMaxLogical records are handed over in one call, built first in a local array.
  korvex::shm::publish_values(st.shm.sensordata, st.shm.sensorcount, values, kMaxLogical);
}

}  // namespace tessad
