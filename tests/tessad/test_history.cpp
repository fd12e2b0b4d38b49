// The history file, the history step inside a measuring pass, the XML
// files, and what happens when a file cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/clock.h"
#include "tessad/cycle.h"
#include "tessad/history.h"
#include "tessad/state.h"
#include "tessad/svg.h"
#include "tessad/xml_export.h"
#include "tests/lib/process.h"
#include "tests/tessad/fixture.h"
#include "tests/tessad/graph_state.h"

namespace tessad::test {
namespace {

// Every leaf of each XML file as "path=text", one a line, through python's parser.
constexpr const char* kDumpXml = R"(import sys, xml.etree.ElementTree as ET
def walk(e, path):
    kids = list(e)
    if not kids:
        print(path + "=" + (e.text or ""))
    for k in kids:
        walk(k, path + "/" + k.tag)
for f in sys.argv[1:]:
    walk(ET.parse(f).getroot(), f.rsplit("/", 1)[-1])
)";

// Runs python3 with the walker script over the given files. A file that fails to parse raises an
// uncaught error, which gives a nonzero status and puts the error text in the result's stderr.
korvex::test::RunResult dump_xml(const std::vector<std::string>& files) {
  std::vector<std::string> argv{"python3", "-c", kDumpXml};
  argv.insert(argv.end(), files.begin(), files.end());
  return korvex::test::run(argv);
}

// Gives the four bytes of a float in little-endian order whatever the host byte order, by shifting
// the bits out low byte first. For example 1.0f, whose bits are 0x3F800000, becomes 00 00 80 3F.
std::string le_bytes(float v) {
  auto u = std::bit_cast<std::uint32_t>(v);
  std::string b(4, '\0');
  for (int k = 0; k < 4; ++k) b[k] = static_cast<char>((u >> (8 * k)) & 0xFF);
  return b;
}

// Adds the two output directories under /tmp that the XML and SVG writers move their files into,
// plus helpers that search the log.
class HistoryFiles : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    ::mkdir(root.path("/tmp/xml").c_str(), 0777);
    ::mkdir(root.path("/tmp/svg").c_str(), 0777);
  }
  void TearDown() override {
    // The fake clock is cleared so that a later test does not inherit a frozen time.
    korvex::clock::clear_fake();
    TessadTest::TearDown();
  }
  // Matches a whole log line, not part of one.
  bool logged(const std::string& line) const {
    auto lines = log_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Index of the first log line that starts with `start`, or -1.
  long log_index(const std::string& start) const {
    auto lines = log_lines();
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (lines[k].rfind(start, 0) == 0) return static_cast<long>(k);
    return -1;
  }
};

// Loads history files of several lengths. Samples must fill the table row by row from the start,
// and every slot beyond them must stay empty.
TEST_F(HistoryFiles, LoadFillsTheTableFromTheBeginningOfTheFile) {
  struct Case {
    std::size_t bytes;
    std::size_t samples;  // filled from the file
  };
  // 1001 bytes: the cut sample stays empty; a longer file is read up to the table's size.
  const Case cases[] = {{1000, 250}, {1001, 250}, {2052, 513}, {kHistoryFileSize + 100, 65536}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string file;
    // Sample k holds k + 0.5, so every slot expects a distinct value and any shifted or skipped
    // sample is counted as wrong.
    for (std::size_t k = 0; file.size() < c.bytes; ++k) file += le_bytes(static_cast<float>(k) + 0.5f);
    file.resize(c.bytes);
    root.write(kHistoryFile, file);
    clear_history(*st);
    load_history_file(*st);
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < 65536; ++k) {
      float want = k < c.samples ? static_cast<float>(k) + 0.5f : korvex::HISTORY_EMPTY;
      // Sample k sits at row k / 512, column k % 512; sample 512, for instance, is history[1][0].
      if (st->history[k / 512][k % 512] != want) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
  EXPECT_TRUE(logged("[4]clearing sensor history..."));
  EXPECT_TRUE(logged("[4]reading sensor history data \"/etc/korvexenv/sensorhistory.dat\" (262144 bytes)..."));

  // With the file gone, the load logs a read error and leaves the cleared table, so the value set
  // just before is lost.
  std::remove(root.path(kHistoryFile).c_str());
  st->history[3][3] = 1.0f;
  clear_history(*st);
  load_history_file(*st);
  EXPECT_EQ(st->history[3][3], korvex::HISTORY_EMPTY);
  EXPECT_TRUE(logged("[2]*** ERROR: Could not open file \"/etc/korvexenv/sensorhistory.dat\" for read"));
}

// Writes a table with three known samples, then checks the file's size, its byte layout and that
// it reads back unchanged.
TEST_F(HistoryFiles, FileIsTheTableInLittleEndianAndReadsBack) {
  clear_history(*st);
  st->history[0][0] = 1.5f;
  st->history[0][1] = -2.0f;
  st->history[127][511] = -7.25f;
  ASSERT_TRUE(write_history_file(*st));
  std::string file = root.read(kHistoryFile);
  ASSERT_EQ(file.size(), kHistoryFileSize);
  // The file starts with history[0][0] and history[0][1] as little-endian floats.
  EXPECT_EQ(file.substr(0, 8), std::string("\x00\x00\xC0\x3F\x00\x00\x00\xC0", 8));
  // The last four bytes hold history[127][511], the final slot.
  EXPECT_EQ(file.substr(kHistoryFileSize - 4), std::string("\x00\x00\xE8\xC0", 4));
  // Offset 4 * 512 = 2048 is history[1][0], still empty after clearing.
  EXPECT_EQ(file.substr(4 * 512, 4), le_bytes(korvex::HISTORY_EMPTY));
  // No temporary file is left after a successful write.
  EXPECT_FALSE(root.exists(kHistoryTemp));
  EXPECT_TRUE(logged("[4]writing sensor history data..."));

  auto before = st->history;
  clear_history(*st);
  load_history_file(*st);
  EXPECT_TRUE(st->history == before);
}

// Drives whole measuring passes with a fake clock. Passes before the interval has elapsed write no
// history. Each step at a 60-second boundary shifts every sensor's row by one column and puts the
// newest average in column 0.
TEST_F(HistoryFiles, HistoryStepOfAPassShiftsAveragesAndWritesInOrder) {
  set("/control/tessad/log_level", 4);
  set("/control/tessad/historyinterval", 60);
  set("/control/tessad/svg_width", 557);
  set("/control/tessad/svg_height", 220);
  set("/control/sensors_logical/max_sensors", 3);
  set("/control/sensors_logical/sensor0/function", 1);
  set_text("/control/sensors_logical/sensor0/value_float", "-2048000.01");  // never gets a value
  set("/control/sensors_logical/sensor1/function", 1);
  set_text("/control/sensors_logical/sensor1/value_float", "21.5");
  const std::time_t t0 = 1767225600;  // 2026-01-01 00:00:00
  korvex::clock::set_fake(t0);
  load_configuration(*st);

  // All three passes run at t0, before the first step is due, so the history file is not yet
  // written while the current-data XML is.
  for (int pass = 0; pass < 3; ++pass) measuring_part(*st, now_ms());
  EXPECT_FALSE(root.exists(kHistoryFile));
  EXPECT_TRUE(root.exists("/tmp/xml/sensordata.xml"));  // every pass

  korvex::clock::set_fake(t0 + 60);
  measuring_part(*st, now_ms());
  // Sentinels averaged are still no value; a steady value is itself.
  EXPECT_EQ(st->history[0][0], korvex::HISTORY_EMPTY);
  // Sensor 1 read 21.5 in every pass since t0, so its average is 21.5; column 1 has had no step
  // yet.
  EXPECT_EQ(st->history[1][0], 21.5f);
  EXPECT_EQ(st->history[1][1], korvex::HISTORY_EMPTY);

  // Setting the value directly makes the next step's average 30, and the earlier 21.5 moves to
  // column 1.
  st->logical[1].value_float = 30.0;
  korvex::clock::set_fake(t0 + 120);
  measuring_part(*st, now_ms());
  EXPECT_EQ(st->history[1][0], 30.0f);
  EXPECT_EQ(st->history[1][1], 21.5f);

  std::string file = root.read(kHistoryFile);
  ASSERT_EQ(file.size(), kHistoryFileSize);
  // Row 1 starts at byte 512 * 4 = 2048 and holds the two averages, newest first.
  EXPECT_EQ(file.substr(512 * 4, 8), le_bytes(30.0f) + le_bytes(21.5f));
  std::string xml = root.read(kHistoryXml);
  EXPECT_EQ(xml.rfind("<data><sensor0><v0>-2048000.00</v0>", 0), 0u);
  EXPECT_TRUE(contains(xml, "<sensor1><v0>30.00</v0><v1>21.50</v1><v2>-2048000.00</v2>"));
  // Sensor 2 lies within max_sensors but has no function set, so it gets neither an XML entry nor
  // an SVG file.
  EXPECT_FALSE(contains(xml, "<sensor2>"));
  EXPECT_TRUE(root.exists("/tmp/svg/sensor0.svg"));
  EXPECT_TRUE(root.exists("/tmp/svg/sensor1.svg"));
  EXPECT_FALSE(root.exists("/tmp/svg/sensor2.svg"));
  EXPECT_FALSE(root.exists(kSvgTemp));
  EXPECT_FALSE(root.exists(kHistoryXmlTemp));

  // 1767225660 is t0 + 60. The step is logged first, followed by the binary file, the XML file and
  // the SVG files in that order.
  long step = log_index("[4]Timestamp 1767225660 >= next timestamp (1767225660)");
  long file_line = log_index("[4]writing sensor history data...");
  long xml_line = log_index("[4]writing sensor history data as XML file...");
  long svg_line = log_index("[4]writing sensor history data as SVG files...");
  EXPECT_GE(step, 0);
  EXPECT_LT(step, file_line);
  EXPECT_LT(file_line, xml_line);
  EXPECT_LT(xml_line, svg_line);
}

// Sensors 0 and 1 in use on the first page, 40 in use beyond it, the rest not.
void fill_current_values(State& st) {
  std::strcpy(st.settings.devicename, "Keller & Co");
  std::strcpy(st.settings.devicetype, "QM229");
  st.settings.display_update_interval = 5;
  st.settings.display_sensorsx = 4;
  st.settings.display_sensorsy = 3;
  st.settings.display_width = 800;
  st.settings.display_height = 480;
  st.cycle_counter = 4711;
  st.logic.alarm_count = 1;
  struct Row {
    int i;
    const char* name;
    double value;
    const char* text;
    std::int16_t typ;
  };
  // The names carry a non-ASCII byte and angle brackets for the escaping checks. value_int is the
  // value times 100, so 90.25 becomes 9025.
  for (const Row& r : {Row{0, "K\xFC" "che", 21.5, "21.50", 33}, Row{1, "Boiler <oben>", 90.25, "90.25", 101},
                       Row{40, "Garage", 4.0, "4.00", 7}}) {
    LogicalSensor& s = st.logical[r.i];
    s.function = 1;
    std::strcpy(s.name, r.name);
    s.value_float = r.value;
    s.value_int = static_cast<std::int32_t>(r.value * 100);
    std::strcpy(s.value_text, r.text);
    s.qm217_typ = r.typ;
    s.minimum = 1.0;
    s.maximum = 95.0;
  }
}

// Writes the compact and full current-value XML files at a fixed time, then checks their raw text
// and, through the parser, their content.
TEST_F(HistoryFiles, CurrentValueFilesCarryValuesDateTimeAndCounts) {
  // UTC makes the expected date and time independent of the host's time zone.
  setenv("TZ", "UTC", 1);
  tzset();
  korvex::clock::set_fake(1772460309);  // 2026-03-02 14:05:09 UTC
  fill_current_values(*st);
  write_data_files(*st);
  EXPECT_FALSE(root.exists(kCurrentXmlTemp));

  std::string compact = root.read(kCompactXml);
  // The ampersand becomes an entity and the non-ASCII byte becomes a numeric character reference.
  EXPECT_EQ(compact.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<data>\n"
                          "<devicename>Keller &amp; Co</devicename>\n<n0>K&#xFC;che</n0><t0>21.50</t0>",
                          0),
            0u)
      << compact;
  EXPECT_TRUE(contains(compact, "<n1>Boiler &lt;oben&gt;</n1><t1>90.25</t1><min1>1.00</min1><max1>95.00</max1>"
                                "<l1>10.00</l1><h1>85.00</h1><s1>101</s1><alarm1>1</alarm1>\n"));
  // Sensor 2 was never filled and is listed as (unused).
  EXPECT_TRUE(contains(compact, "<n2>(unused)</n2><t2>-2048000.01</t2>"));
  EXPECT_TRUE(contains(compact, "<date>02.03.2026</date>\n<time>14:05:09</time>\n<dev>QM229</dev>\n<sys>4711</sys>\n"
                                "<alarmcount>1</alarmcount>\n<ad>1</ad><i>5</i><f>0</f><sensorx>4</sensorx>"
                                "<sensory>3</sensory><px>800</px><py>480</py>\n</data>\n"));

  // The parser decodes the entities, so these lines show the stored text as a reader gets it.
  auto r = dump_xml({root.path(kCompactXml), root.path(kSensorDataXml)});
  ASSERT_EQ(r.status, 0) << r.err;
  const char* lines[] = {
      "xmlqm217.xml/devicename=Keller & Co",
      "xmlqm217.xml/n0=K\xC3\xBC" "che",
      "xmlqm217.xml/alarm0=0",
      "xmlqm217.xml/alarm2=-1",  // no value lies below limit_min
      "xmlqm217.xml/n31=(unused)",
      "sensordata.xml/sensor1/name=Boiler <oben>",
      "sensordata.xml/sensor1/value_float=90.25",
      "sensordata.xml/sensor1/value_int=9025",
      "sensordata.xml/sensor1/value_string=90.25",
      "sensordata.xml/sensor1/limit_high=85.00",
      "sensordata.xml/sensor1/function=1",
      "sensordata.xml/sensor1/qm217_typ=101",
      "sensordata.xml/sensor1/alarm1=1",
      "sensordata.xml/sensor40/name=Garage",
      "sensordata.xml/sensor40/alarm40=-1",
      "sensordata.xml/system/date=02.03.2026",
      "sensordata.xml/system/time=14:05:09",
      "sensordata.xml/system/devicetype=QM229",
      "sensordata.xml/system/sys=4711",
      "sensordata.xml/system/alarmcount=1",
  };
  for (const char* line : lines) EXPECT_TRUE(contains(r.out, std::string(line) + "\n")) << line;
  // The compact file has exactly 32 name entries, n0 to n31, so sensor 40 appears only in the full
  // file.
  EXPECT_EQ(count(r.out, "xmlqm217.xml/n"), 32);
  EXPECT_FALSE(contains(r.out, "xmlqm217.xml/n32="));
  // Only the sensors in use, 11 fields each.
  EXPECT_EQ(count(r.out, "sensordata.xml/sensor"), 3 * 11);
}

// Only sensors 0, 1 and 40 are in use, so the history XML has three sensor elements of 512 values
// each.
TEST_F(HistoryFiles, HistoryXmlHoldsTheSensorsInUse) {
  fill_current_values(*st);
  clear_history(*st);
  st->history[40][511] = 4.125f;
  ASSERT_TRUE(write_history_xml(*st));
  std::string xml = root.read(kHistoryXml);
  // 4.125 printed with two decimals reads 4.12.
  EXPECT_TRUE(contains(xml, "<v510>-2048000.00</v510><v511>4.12</v511></sensor40>\n</data>\n"));
  auto r = dump_xml({root.path(kHistoryXml)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "history.xml/sensor0/v"), 512);
  EXPECT_EQ(count(r.out, "history.xml/sensor1/v"), 512);
  EXPECT_EQ(count(r.out, "history.xml/sensor40/v"), 512);
  // Exactly 3 * 512 leaf lines means the file holds no other leaf.
  EXPECT_EQ(count(r.out, "\n"), 3 * 512);
  EXPECT_TRUE(logged("[4]writing sensor history data as XML file..."));
}

// Renders the graph for several awkward states, and every resulting SVG must parse as XML.
TEST_F(HistoryFiles, EveryGeneratedSvgParsesAsXml) {
  std::vector<std::string> files;
  auto keep = [&](const State& s, int sensor, const std::string& name) {
    std::string svg;
    render_svg(svg, s, sensor);
    root.write("/tmp/" + name + ".svg", svg);
    files.push_back(root.path("/tmp/" + name + ".svg"));
  };
  auto base = graph_state();
  keep(*base, 0, "plain");
  auto titled = graph_state();
  titled->settings.svg_include_values = 1;
  std::strcpy(titled->logical[0].name, "K\xFC" "che & <Bad> \"1\"\x02");
  // The graph field holds every XML-special character, and the file must still parse.
  std::strcpy(titled->logical[0].graph, "\"&<>'");
  keep(*titled, 0, "titled");
  auto dead = graph_state();
  dead->settings.svg_include_values = 1;
  dead->logical[0].value_float = korvex::VALUE_UNSET;
  keep(*dead, 0, "dead");
  auto meta = graph_state();
  meta->settings.svg_include_values = 1;
  meta->logical[0].meta_enabled = 1;
  meta->logical[0].meta = {0, 1, -1, 127};
  meta->logical[0].meta_line = {0, 1, 2, 99};
  keep(*meta, 0, "meta");
  auto odd = graph_state();
  odd->settings.svg_width = 10;  // margins larger than the graph
  odd->settings.svg_height = 10;
  // An interval of 0 and a display minimum above the maximum must still give a parsable file.
  odd->settings.historyinterval = 0;
  odd->logical[0].display_min = 50.0;
  odd->logical[0].display_max = -50.0;
  keep(*odd, 0, "odd");

  auto r = dump_xml(files);
  EXPECT_EQ(r.status, 0) << r.err;
  // The title as a reader sees it: the ISO-8859-1 letter decoded, the control character gone.
  EXPECT_TRUE(contains(r.out, "titled.svg/{http://www.w3.org/2000/svg}text=K\xC3\xBC"
                              "che & <Bad> \"1\": 21.50 deg.C\n"))
      << r.out;
}

// Points the reports directory at a directory on /dev/shm when that is a separate file system. The
// history XML there must replace the old content whole and leave no temporary file in either
// place.
TEST_F(HistoryFiles, TargetOnAnotherFileSystemIsReplacedWhole) {
  struct stat here, shm;
  // Skipped when /dev/shm is missing or shares a device with the root's /tmp.
  if (::stat(root.path("/tmp").c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  char reports[] = "/dev/shm/history_reports_XXXXXX";
  ASSERT_NE(mkdtemp(reports), nullptr);
  // Removes the /dev/shm directory however the test ends.
  struct Cleanup {
    std::string dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{reports};
  std::filesystem::remove_all(root.path("/www/reports"));
  std::filesystem::create_directory_symlink(reports, root.path("/www/reports"));

  fill_current_values(*st);
  clear_history(*st);
  root.write(kHistoryXml, "old");
  ASSERT_TRUE(write_history_xml(*st));
  EXPECT_TRUE(contains(root.read(kHistoryXml), "<sensor40>"));
  EXPECT_FALSE(root.exists(kHistoryXmlTemp));
  EXPECT_FALSE(std::filesystem::exists(std::string(reports) + "/history.xml.tmp"));
}

// Blocks several output paths at once. Each failure must be logged while the remaining files are
// still written.
TEST_F(HistoryFiles, FileErrorsAreLoggedAndTheOthersStillWritten) {
  fill_current_values(*st);
  clear_history(*st);
  st->settings.svg_width = 557;
  st->settings.svg_height = 220;
  // A full-size file of 'x' bytes shows whether a failed write left the old file untouched.
  root.write(kHistoryFile, std::string(kHistoryFileSize, 'x'));
  // Names taken by directories: the temporary files cannot be created.
  ::mkdir(root.path(kSvgTemp).c_str(), 0777);
  ::mkdir(root.path(kHistoryTemp).c_str(), 0777);
  ::rmdir(root.path("/tmp/xml").c_str());
  // The directories take the temporary names, so those files cannot be opened. Without /tmp/xml,
  // the data files can still be written to their temporary name but cannot be moved into place.
  write_history_outputs(*st);
  write_data_files(*st);

  EXPECT_TRUE(logged("[2]*** ERROR: Could not open file \"/etc/korvexenv/sensorhistory.dat\" for write"));
  EXPECT_EQ(root.read(kHistoryFile), std::string(kHistoryFileSize, 'x'));  // the old file stays whole
  EXPECT_TRUE(contains(root.read(kHistoryXml), "<sensor40>"));
  auto lines = log_lines();
  // One open failure for each sensor in use: 0, 1 and 40.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[2]*** ERROR: Could not open file \"/tmp/svg.tmp\" for write"), 3);
  // Both current-value files pass through the same temporary file.
  EXPECT_TRUE(logged("[2]*** ERROR: Could not move file \"/tmp/sensordata.tmp\" to \"/tmp/xml/xmlqm217.xml\""));
  EXPECT_TRUE(logged("[2]*** ERROR: Could not move file \"/tmp/sensordata.tmp\" to \"/tmp/xml/sensordata.xml\""));

  ::rmdir(root.path(kSvgTemp).c_str());
  ::rmdir(root.path("/tmp/svg").c_str());
  // With the blocker and the SVG directory removed, the temporary file opens but the move fails,
  // and the call reports false.
  EXPECT_FALSE(write_svg_graphs(*st));
  EXPECT_TRUE(logged("[2]*** ERROR: Could not move file \"/tmp/svg.tmp\" to \"/tmp/svg/sensor40.svg\""));
}

}  // namespace
}  // namespace tessad::test
