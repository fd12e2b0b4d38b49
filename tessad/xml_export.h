#pragma once
// The XML files the web pages read: two of current values, rewritten every
// pass, and one of the whole history, rewritten at every history step.
#include <ctime>
#include <string>

namespace tessad {

struct State;
struct LogicalSensor;

inline constexpr const char* kCompactXml = "/tmp/xml/xmlqm217.xml";
inline constexpr const char* kSensorDataXml = "/tmp/xml/sensordata.xml";
inline constexpr const char* kCurrentXmlTemp = "/tmp/sensordata.tmp";
inline constexpr const char* kHistoryXml = "/www/reports/history.xml";
inline constexpr const char* kHistoryXmlTemp = "/tmp/history.tmp";

// 1 above limit_max, -1 below limit_min, else 0.
int alarm_state(const LogicalSensor& s);

// The file texts (replacing out), with the local time `now` for date and time.
// The compact file: the first 32 sensors, in use or not.
void render_compact_xml(std::string& out, const State& st, const std::tm& now);
// All sensors in use with their values, limits and the system block.
void render_sensordata_xml(std::string& out, const State& st, const std::tm& now);
// The 512 samples of every sensor in use.
void render_history_xml(std::string& out, const State& st);

bool write_history_xml(State& st);

// The two files of current values, written every pass.
void write_data_files(State& st);

}  // namespace tessad
