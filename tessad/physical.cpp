/*
 * Loads the physical sensor setup from the configuration store into the state's sensor table and
 * writes one sensor back. load_physical_sensors first presets every channel of every sensor,
 * acknowledges the settings flag, clamps max_sensors, clears all slots past that count, and then
 * reads each slot in turn, counting the enabled ones. Each enabled sensor reads its scalar
 * settings, then its input channels and output channels, with both channel counts capped at
 * MAX_CHANNELS so the loops stay inside the fixed channel arrays. write_physical_sensor stores the
 * same fields plus all MAX_CHANNELS channels under the same tags, raising max_sensors when the
 * slot lies past it.
 */
#include "tessad/physical.h"
#include "tessad/text.h"

#include <cstdio>

#include "common/config_store.h"
#include "common/log.h"
#include "common/tag.h"
#include "tessad/state.h"

namespace tessad {
namespace {

// Read when loading and raised by write_physical_sensor, so a written sensor falls within the
// count on the next load.
constexpr const char* kMaxSensorsTag = "/control/sensors_i2c/max_sensors";

// "/control/sensors_i2c/sensor<i>/..."
constexpr const char* kSensor = "/control/sensors_i2c/sensor";

// Config integers are cast to 16 bits for the sensor fields.
std::int16_t read16(sqlite3* db, const char* tag) { return static_cast<std::int16_t>(lese_config_int(db, tag)); }

// The channel tables hold 8 of each; a larger count would run past them.
std::int16_t bounded_channels(long i, const char* what, std::int16_t n) {
  if (n <= korvex::MAX_CHANNELS) return n;
  schreibe_logf(2, "Configured value /control/sensors_i2c/sensor%ld/%s is %d; larger than %d, using %d instead.", i,
                what, n, korvex::MAX_CHANNELS, korvex::MAX_CHANNELS);
  return korvex::MAX_CHANNELS;
}

// Leaves enabled, priority and the channel arrays as they are; channels goes back to 1 and
// outchannels to 0.
void clear_sensor(PhysicalSensor& p) {
  p.chipid = p.chipaddress = p.bus = p.group = p.port = p.speed = p.qm217_typ = 0;
  p.outchannels = 0;
  p.channels = 1;
  p.name[0] = p.comment[0] = p.chipname[0] = '\0';
}

// Reads channels 0..channels-1; channels past that keep the defaults set by init_channel_tables.
void load_input_channels(sqlite3* db, long i, PhysicalSensor& p) {
  for (long k = 0; k < p.channels; ++k) {
    InputChannel& c = p.in[k];
    c.mapto_sensor = read16(db, korvex::tag(kSensor, i, "channel", k, "mapto_sensor"));
    c.function = read16(db, korvex::tag(kSensor, i, "channel", k, "function"));
    c.mapto_math_enabled = read16(db, korvex::tag(kSensor, i, "channel", k, "mapto_math_enabled"));
    c.add1 = lese_config_float(db, korvex::tag(kSensor, i, "channel", k, "mapto_math_add1"));
    c.multiply1 = lese_config_float(db, korvex::tag(kSensor, i, "channel", k, "mapto_math_multiply1"));
    c.add2 = lese_config_float(db, korvex::tag(kSensor, i, "channel", k, "mapto_math_add2"));
    c.multiply2 = lese_config_float(db, korvex::tag(kSensor, i, "channel", k, "mapto_math_multiply2"));
    // The output command of channel k is read here for every input channel, even past outchannels;
    // load_output_channels reads the same tag again for the first outchannels.
    p.out[k].out_value_command = read16(db, korvex::tag(kSensor, i, "channel", k, "out_value_command"));
    schreibe_logf(4,
                  "                    Channel #%ld: mapto:%d, math_enabled:%d, add1:%4.2f, mul1:%4.2f, add2:%4.2f, "
                  "mul2:%4.2f",
                  k, c.mapto_sensor, c.mapto_math_enabled, c.add1, c.multiply1, c.add2, c.multiply2);
  }
}

void load_output_channels(sqlite3* db, long i, PhysicalSensor& p) {
  for (long k = 0; k < p.outchannels; ++k) {
    OutputChannel& o = p.out[k];
    o.out_value_command = read16(db, korvex::tag(kSensor, i, "channel", k, "out_value_command"));
    o.out_value_int =
        static_cast<std::int32_t>(lese_config_int(db, korvex::tag(kSensor, i, "channel", k, "out_value_int")));
    // Stored as a whole number; a fraction in the database is dropped.
    o.out_value_float =
        static_cast<double>(lese_config_int(db, korvex::tag(kSensor, i, "channel", k, "out_value_float")));
    read_text(db, korvex::tag(kSensor, i, "channel", k, "out_value_string"), o.out_value_string);
    o.mapfrom_actor = read16(db, korvex::tag(kSensor, i, "channel", k, "mapfrom_actor"));
    schreibe_logf(4, "                    OutChannel #%ld: mapfrom:%d, outcmd:%d", k, o.mapfrom_actor,
                  o.out_value_command);
  }
}

// Returns true only for an enabled sensor (enabled >= 1); a disabled slot is cleared and not
// counted.
bool load_one_sensor(sqlite3* db, long i, PhysicalSensor& p) {
  p.enabled = read16(db, korvex::tag(kSensor, i, "enabled"));
  if (p.enabled < 1) {
    clear_sensor(p);
    return false;
  }
  read_text(db, korvex::tag(kSensor, i, "name"), p.name);
  read_text(db, korvex::tag(kSensor, i, "comment"), p.comment);
  p.chipid = read16(db, korvex::tag(kSensor, i, "chipid"));
  read_text(db, korvex::tag(kSensor, i, "chipname"), p.chipname);
  p.chipaddress = read16(db, korvex::tag(kSensor, i, "chipaddress"));
  p.channels = bounded_channels(i, "channels", read16(db, korvex::tag(kSensor, i, "channels")));
  p.outchannels = bounded_channels(i, "outchannels", read16(db, korvex::tag(kSensor, i, "outchannels")));
  p.bus = read16(db, korvex::tag(kSensor, i, "bus"));
  p.group = read16(db, korvex::tag(kSensor, i, "group"));
  p.port = read16(db, korvex::tag(kSensor, i, "port"));
  p.speed = read16(db, korvex::tag(kSensor, i, "speed"));
  p.priority = read16(db, korvex::tag(kSensor, i, "priority"));
  p.qm217_typ = read16(db, korvex::tag(kSensor, i, "qm217_typ"));
  schreibe_logf(4,
                "Read Config Data for Sensor #%ld: ChipID:%d(%s), Address:%d, Channels:%d, OutChannels:%d, Bus:%d, "
                "Group:%d, Port:%d, Speed:%d, QM217typ:%d",
                i, p.chipid, p.chipname, p.chipaddress, p.channels, p.outchannels, p.bus, p.group, p.port, p.speed,
                p.qm217_typ);
  // The guards leave a sensor with zero or negative channel counts with its channel defaults only.
  if (p.channels > 0) load_input_channels(db, i, p);
  if (p.outchannels > 0) load_output_channels(db, i, p);
  return true;
}

}  // namespace

void init_channel_tables(State& st) {
  for (PhysicalSensor& p : st.sensors) {
    p.in.fill(InputChannel{});
    p.out.fill(OutputChannel{});
  }
}

long load_physical_sensors(State& st) {
  sqlite3* db = st.config.get();
  // Presetting first means a channel dropped from the configuration loses its old mapping and
  // correction instead of keeping them.
  init_channel_tables(st);
  // Writing 0 acknowledges the request to reload sensor settings before the settings are read.
  schreibe_config_int(db, "/control/sensors_i2c/flag_sensorsettings", 0);

  long count = lese_config_int(db, kMaxSensorsTag);
  // The unsigned compare also catches negatives: max_sensors -1 becomes a huge value and is
  // clamped to MAX_SENSORS, after a log line that prints -1.
  if (static_cast<unsigned long>(count) > static_cast<unsigned long>(korvex::MAX_SENSORS)) {
    schreibe_logf(2,
                  "Configured value /control/sensors_i2c/max_sensors is %ld; larger than MAX_SENSORS, using "
                  "MAX_SENSORS=%d instead.",
                  count, korvex::MAX_SENSORS);
    count = korvex::MAX_SENSORS;
  }
  // Sensors beyond the configured count are no longer part of the setup;
  // left as they were they would still be polled after the count shrank.
  for (long i = count; i < korvex::MAX_SENSORS; ++i) {
    st.sensors[i].enabled = 0;
    clear_sensor(st.sensors[i]);
  }
  long enabled = 0;
  // Every slot below the count is read, enabled or not, so disabled slots are cleared here too.
  for (long i = 0; i < count; ++i) {
    if (load_one_sensor(db, i, st.sensors[i])) ++enabled;
  }
  schreibe_logf(3, "Configuration data for %ld physical Sensors read.", enabled);
  return enabled;
}

void write_physical_sensor(State& st, int c) {
  // An index outside the table writes nothing, not even max_sensors.
  if (c < 0 || c >= korvex::MAX_SENSORS) return;
  sqlite3* db = st.config.get();
  long max = lese_config_int(db, kMaxSensorsTag);
  // For c = 5 with max_sensors 3 the count becomes 6, so slots 3 and 4 also fall within the count
  // on the next load.
  if (!(c < max)) schreibe_config_int(db, kMaxSensorsTag, c + 1);

  const PhysicalSensor& p = st.sensors[c];
  schreibe_config_int(db, korvex::tag(kSensor, c, "enabled"), p.enabled);
  schreibe_config_string(db, korvex::tag(kSensor, c, "name"), p.name);
  schreibe_config_string(db, korvex::tag(kSensor, c, "comment"), p.comment);
  schreibe_config_int(db, korvex::tag(kSensor, c, "chipid"), p.chipid);
  schreibe_config_string(db, korvex::tag(kSensor, c, "chipname"), p.chipname);
  schreibe_config_int(db, korvex::tag(kSensor, c, "chipaddress"), p.chipaddress);
  schreibe_config_int(db, korvex::tag(kSensor, c, "channels"), p.channels);
  schreibe_config_int(db, korvex::tag(kSensor, c, "outchannels"), p.outchannels);
  schreibe_config_int(db, korvex::tag(kSensor, c, "bus"), p.bus);
  schreibe_config_int(db, korvex::tag(kSensor, c, "group"), p.group);
  schreibe_config_int(db, korvex::tag(kSensor, c, "port"), p.port);
  schreibe_config_int(db, korvex::tag(kSensor, c, "speed"), p.speed);
  schreibe_config_int(db, korvex::tag(kSensor, c, "priority"), p.priority);
  schreibe_config_int(db, korvex::tag(kSensor, c, "qm217_typ"), p.qm217_typ);
  // All MAX_CHANNELS channels are written whatever channels and outchannels hold, so presets of
  // unused channels are stored as well.
  for (long k = 0; k < korvex::MAX_CHANNELS; ++k) {
    const InputChannel& in = p.in[k];
    const OutputChannel& out = p.out[k];
    schreibe_config_int(db, korvex::tag(kSensor, c, "channel", k, "mapto_sensor"), in.mapto_sensor);
    schreibe_config_int(db, korvex::tag(kSensor, c, "channel", k, "function"), in.function);
    schreibe_config_int(db, korvex::tag(kSensor, c, "channel", k, "mapto_math_enabled"), in.mapto_math_enabled);
    schreibe_config_float(db, korvex::tag(kSensor, c, "channel", k, "mapto_math_add1"), in.add1);
    schreibe_config_float(db, korvex::tag(kSensor, c, "channel", k, "mapto_math_multiply1"), in.multiply1);
    schreibe_config_float(db, korvex::tag(kSensor, c, "channel", k, "mapto_math_add2"), in.add2);
    schreibe_config_float(db, korvex::tag(kSensor, c, "channel", k, "mapto_math_multiply2"), in.multiply2);
    schreibe_config_int(db, korvex::tag(kSensor, c, "channel", k, "out_value_command"), out.out_value_command);
    schreibe_config_int(db, korvex::tag(kSensor, c, "channel", k, "out_value_int"), out.out_value_int);
    // The float is stored as a whole number, matching load_output_channels, which reads this tag
    // as an integer.
    schreibe_config_int(db, korvex::tag(kSensor, c, "channel", k, "out_value_float"),
                        static_cast<long>(out.out_value_float));
    // Each channel keeps its own text; copying channel 0's into all eight
    // would overwrite the others' settings.
    schreibe_config_string(db, korvex::tag(kSensor, c, "channel", k, "out_value_string"), out.out_value_string);
    schreibe_config_int(db, korvex::tag(kSensor, c, "channel", k, "mapfrom_actor"), out.mapfrom_actor);
  }
  schreibe_logf(3, "Configuration data for physical Sensor %d written.", c);
}

}  // namespace tessad
