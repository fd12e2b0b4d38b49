/*
 * Builds the XML texts the web pages read and publishes each one through a temporary file.
 * render_compact_xml writes the first 32 logical sensors with numbered element names, plus display
 * settings. render_sensordata_xml writes only the sensors whose function is above zero, then a
 * system block. render_history_xml writes every history slot of each sensor in use. All three fill
 * the one shared buffer st.output.file, so each text has to be published before the next render
 * replaces it.
 */
#include "tessad/xml_export.h"

#include <charconv>

#include "common/clock.h"
#include "common/log.h"
#include "tessad/markup.h"
#include "tessad/state.h"

namespace tessad {
namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
// The compact file carries the sensors of the first display page.
constexpr int kCompactSensors = 32;

// std::to_chars does not add a terminator, so only the bytes up to r.ptr are appended; 24 bytes is
// enough for any long, sign included.
void append_int(std::string& out, long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// <tag>text</tag> with the text escaped.
void append_element(std::string& out, const char* open, const char* text, const char* close) {
  out += open;
  append_escaped(out, text);
  out += close;
}

// tm_mon counts from 0 and tm_year counts from 1900, so adding 1 and 1900 gives the calendar month
// and year that appear in the text.
void append_date_time(std::string& out, const char* indent, const std::tm& now) {
  appendf(out, "%s<date>%02d.%02d.%04d</date>\n", indent, now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
  appendf(out, "%s<time>%02d:%02d:%02d</time>\n", indent, now.tm_hour, now.tm_min, now.tm_sec);
}

}  // namespace

// Both comparisons are strict, so a value equal to a limit gives 0. With limit_max 30, a value of
// 30.0 gives 0 and 30.01 gives 1. The upper limit is checked first, so if limit_min is above
// limit_max, a value outside both gives 1.
int alarm_state(const LogicalSensor& s) {
  if (s.value_float > s.limit_max) return 1;
  if (s.value_float < s.limit_min) return -1;
  return 0;
}

void render_compact_xml(std::string& out, const State& st, const std::tm& now) {
  const Settings& set = st.settings;
  out.clear();
  out += kDeclaration;
  out += "<data>\n";
  append_element(out, "<devicename>", set.devicename, "</devicename>\n");
  // Unlike the other two files, this loop does not check function, so sensors that are not in use
  // still get their elements.
  for (int i = 0; i < kCompactSensors; ++i) {
    const LogicalSensor& s = st.logical[i];
    appendf(out, "<n%d>", i);
    append_escaped(out, s.name);
    appendf(out, "</n%d>", i);
    appendf(out, "<t%d>%4.2f</t%d><min%d>%4.2f</min%d><max%d>%4.2f</max%d>", i, s.value_float, i, i, s.minimum, i,
            i, s.maximum, i);
    appendf(out, "<l%d>%4.2f</l%d><h%d>%4.2f</h%d>", i, s.limit_min, i, i, s.limit_max, i);
    appendf(out, "<s%d>%d</s%d><alarm%d>%d</alarm%d>\n", i, s.qm217_typ, i, i, alarm_state(s), i);
  }
  append_date_time(out, "", now);
  append_element(out, "<dev>", set.devicetype, "</dev>\n");
  appendf(out, "<sys>%ld</sys>\n<alarmcount>%d</alarmcount>\n", static_cast<long>(st.cycle_counter),
          st.logic.alarm_count);
  // The values for ad and f are fixed at 1 and 0; the arguments follow the order of the tags.
  appendf(out, "<ad>%d</ad><i>%d</i><f>%d</f><sensorx>%d</sensorx><sensory>%d</sensory><px>%d</px><py>%d</py>\n", 1,
          set.display_update_interval, 0, set.display_sensorsx, set.display_sensorsy, set.display_width,
          set.display_height);
  out += "</data>\n";
}

void render_sensordata_xml(std::string& out, const State& st, const std::tm& now) {
  const Settings& set = st.settings;
  out.clear();
  out += kDeclaration;
  out += "<data>\n";
  for (int j = 0; j < korvex::MAX_LOGICAL_SENSORS; ++j) {
    const LogicalSensor& s = st.logical[j];
    // A skipped sensor leaves a gap in the numbering, because element names keep the table index j
    // rather than a running count.
    if (s.function <= 0) continue;
    appendf(out, " <sensor%d>\n", j);
    append_element(out, "  <name>", s.name, "</name>\n");
    appendf(out, "  <value_float>%1.2f</value_float>\n  <value_int>%ld</value_int>\n", s.value_float,
            static_cast<long>(s.value_int));
    append_element(out, "  <value_string>", s.value_text, "</value_string>\n");
    appendf(out, "  <minimum>%1.2f</minimum>\n  <maximum>%1.2f</maximum>\n", s.minimum, s.maximum);
    appendf(out, "  <limit_low>%1.2f</limit_low>\n  <limit_high>%1.2f</limit_high>\n", s.limit_min, s.limit_max);
    appendf(out, "  <function>%d</function>\n  <qm217_typ>%d</qm217_typ>\n", s.function, s.qm217_typ);
    appendf(out, "  <alarm%d>%d</alarm%d>\n </sensor%d>\n", j, alarm_state(s), j, j);
  }
  out += " <system>\n";
  append_date_time(out, "  ", now);
  append_element(out, "  <devicename>", set.devicename, "</devicename>\n");
  append_element(out, "  <devicetype>", set.devicetype, "</devicetype>\n");
  appendf(out, "  <sys>%ld</sys>\n  <alarmcount>%d</alarmcount>\n", static_cast<long>(st.cycle_counter),
          st.logic.alarm_count);
  out += " </system>\n</data>\n";
}

// Unlike the current-value files, this text has no XML declaration. Each sensor is written on one
// line.
void render_history_xml(std::string& out, const State& st) {
  out.clear();
  out += "<data>";
  for (int i = 0; i < korvex::MAX_LOGICAL_SENSORS; ++i) {
    if (st.logical[i].function <= 0) continue;
    out += "<sensor";
    append_int(out, i);
    out += '>';
    const HistoryRing& ring = st.history[i];
    // Slots are written in table order from 0, with no reordering by age.
    for (int j = 0; j < korvex::MAX_HISTORY_SLOTS; ++j) {
      out += "<v";
      append_int(out, j);
      out += '>';
      append_float_fixed(out, ring[j], 1, 2);
      out += "</v";
      append_int(out, j);
      out += '>';
    }
    out += "</sensor";
    append_int(out, i);
    out += ">\n";
  }
  out += "</data>\n";
}

bool write_history_xml(State& st) {
  schreibe_log(4, "writing sensor history data as XML file...");
  render_history_xml(st.output.file, st);
  // The result is whatever publish_file reports; the current-value files, by contrast, ignore
  // theirs.
  return publish_file(st.output.file, kHistoryXmlTemp, kHistoryXml, kHistoryXmlTemp, false);
}

// The two current-value files, one after the other through the same
// temporary name; a file that cannot be written is skipped.
void write_data_files(State& st) {
  std::tm now = korvex::clock::local_now();
  render_compact_xml(st.output.file, st, now);
  publish_file(st.output.file, kCurrentXmlTemp, kCompactXml, kCurrentXmlTemp, false);
  render_sensordata_xml(st.output.file, st, now);
  publish_file(st.output.file, kCurrentXmlTemp, kSensorDataXml, kCurrentXmlTemp, false);
}

}  // namespace tessad
