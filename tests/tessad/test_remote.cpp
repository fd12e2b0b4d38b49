// Remote sensor pages: the load with its bounds, the poll that takes a page
// once and extracts its elements, the aging of pages that do not come, and
// the values on their way to the logical sensors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "tessad/logical.h"
#include "tessad/remote.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

constexpr std::time_t kT = 1700000000;
const std::string kPage =
    "<?xml version=\"1.0\"?>\n<page><data><temp>21.5</temp><empty></empty></data><temp>99</temp></page>\n";

class RemoteTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    korvex::clock::set_fake(kT);
  }
  void TearDown() override {
    korvex::clock::clear_fake();
    TessadTest::TearDown();
  }

  static std::string page_tag(int a, const std::string& field) {
    return "/control/sensors_remote/page" + std::to_string(a) + "/" + field;
  }
  static std::string sensor_tag(int a, int i, const std::string& field) {
    return page_tag(a, "sensor" + std::to_string(i) + "/" + field);
  }

  // Page a with its file, max_age and remote sensors (xmltag, target).
  void page(int a, long enabled, const std::string& file, long max_age,
            const std::vector<std::pair<std::string, long>>& sensors) {
    set(page_tag(a, "enabled").c_str(), enabled);
    set_text(page_tag(a, "local_filename").c_str(), file.c_str());
    set(page_tag(a, "max_sensors").c_str(), static_cast<long>(sensors.size()));
    set(page_tag(a, "max_age").c_str(), max_age);
    for (std::size_t i = 0; i < sensors.size(); ++i) {
      set_text(sensor_tag(a, static_cast<int>(i), "xmltag").c_str(), sensors[i].first.c_str());
      set(sensor_tag(a, static_cast<int>(i), "target").c_str(), sensors[i].second);
    }
  }

  const RemoteSensor& rs(int a, int i) const { return st->remote.pages[a].sensors[i]; }
  std::string value(int a, int i) const { return rs(a, i).value; }

  // Runs one poll at the given second and gives back the log lines it wrote.
  std::vector<std::string> poll_at(std::time_t t) {
    korvex::clock::set_fake(t);
    root.write("/www/reports/tessad.log", "");
    remote_poll(*st);
    return log_lines();
  }

  static long count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  }

  // Names in /tmp other than the fixture's own, to see that nothing is left behind.
  std::vector<std::string> tmp_files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(root.path("/tmp")))
      if (e.path().filename() != "var.s3db") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(RemoteTest, LoadBoundsTheTablesAndResetsEveryValue) {
  // Names as long as the store holds: cut, they would name another file or element.
  const std::string file = "/tmp/" + std::string(100, 'f') + ".xml";
  const std::string tag = "data." + std::string(60, 't');
  set("/control/sensors_remote/reload_counter", 6);
  set("/control/sensors_remote/max_pages", 40);
  page(0, 1, file, 300, {{tag, 3}, {"b", -1}, {"c", 128}, {"d", 65536 + 5}});
  for (int i = 4; i < 31; ++i) set(sensor_tag(0, i, "target").c_str(), -1);  // an absent target reads 0
  set(sensor_tag(0, 31, "target").c_str(), 127);
  set(page_tag(0, "max_sensors").c_str(), 40);
  page(1, 0, "/tmp/p1.xml", 10, {{"a", 4}});
  page(2, 2, "/tmp/p2.xml", 10, {});
  set(page_tag(2, "max_sensors").c_str(), -3);
  page(32, 1, "/tmp/p32.xml", 10, {{"a", 5}});  // beyond the table
  st->remote.pages[0].sensors[0].stamp = 99;
  std::snprintf(st->remote.pages[0].sensors[0].value, 256, "%s", "21.5");

  RemoteCounts c = load_remote_pages(*st);
  EXPECT_EQ(c.pages, 32);
  EXPECT_EQ(c.enabled_pages, 2);
  EXPECT_EQ(c.xml_sensors, 3);  // the disabled page's sensor counts too
  EXPECT_EQ(st->snapshots.remote, 6);
  EXPECT_EQ(st->remote.max_pages, 32);
  const RemotePage& p = st->remote.pages[0];
  EXPECT_EQ(p.local_filename, file);
  EXPECT_EQ(p.max_sensors, 32);
  EXPECT_EQ(p.max_age, 300);
  EXPECT_EQ(std::string(rs(0, 0).xmltag), tag);
  EXPECT_EQ(rs(0, 0).stamp, 0);
  EXPECT_EQ(value(0, 0), "-2048000.0");
  std::vector<int> targets;
  for (int i : {0, 1, 2, 3, 31}) targets.push_back(rs(0, i).target);
  EXPECT_EQ(targets, (std::vector<int>{3, -1, -1, -1, 127}));
  EXPECT_EQ(st->remote.pages[2].max_sensors, 0);

  auto lines = log_lines();
  for (const char* line :
       {"[2]Configured value /control/sensors_remote/max_pages is 40; larger than MAX_REMOTE_PAGES, using "
        "MAX_REMOTE_PAGES=32 instead.",
        "[2]Configured value /control/sensors_remote/page0/max_sensors is 40; larger than MAX_REMOTE_SENSORS, using "
        "MAX_REMOTE_SENSORS=32 instead.",
        "[2]Configured value /control/sensors_remote/page0/sensor2/target is 128; not below MAX_LOGICAL_SENSORS=128, "
        "remote sensor ignored.",
        "[2]Configured value /control/sensors_remote/page0/sensor3/target is 65541; not below "
        "MAX_LOGICAL_SENSORS=128, remote sensor ignored.",
        "[3]Remote:32, rCount:2, rXML:3"}) {
    EXPECT_EQ(count(lines, line), 1) << line;
  }
}

TEST_F(RemoteTest, APageIsReadOnceAndItsElementsExtracted) {
  const std::string long_page = "<page><data><long>" + std::string(300, 'A') + "</long></data></page>";
  page(0, 1, "/tmp/page0.xml", 300,
       {{"data.temp", 0}, {"data.hum", 1}, {"data.empty", 2}, {"temp", 3}, {"data.temp", -1}, {"", 5}});
  page(1, 1, "/tmp/page1.xml", 300, {{"data.long", 6}});
  set("/control/sensors_remote/max_pages", 2);
  load_remote_pages(*st);
  root.write("/tmp/page0.xml", kPage);
  root.write("/tmp/page1.xml", long_page);

  auto lines = poll_at(kT);
  struct Case {
    int sensor;
    std::string value;
  } cases[] = {
      {0, "21.5"},        // found one level down
      {1, "-2048000.2"},  // not on the page
      {2, ""},            // an empty element
      {3, "21.5"},        // the first occurrence, whatever its depth
      {4, "-2048000.0"},  // no target: left alone
      {5, "-2048000.2"},  // no tag
  };
  for (const Case& c : cases) EXPECT_EQ(value(0, c.sensor), c.value) << c.sensor;
  EXPECT_EQ(rs(0, 0).stamp, kT);
  EXPECT_EQ(rs(0, 1).stamp, kT);  // not found is fresh too
  EXPECT_EQ(rs(0, 4).stamp, 0);
  EXPECT_EQ(value(1, 0), std::string(255, 'A'));  // cut to the value text

  EXPECT_EQ(tmp_files(), std::vector<std::string>{}) << "every page is consumed, nothing left behind";
  std::vector<std::string> expect = {
      "[4]tessad remote_poll: File \"/tmp/page0.xml\" gefunden.",
      "[4]File 0 eingelesen (" + std::to_string(kPage.size()) + " Bytes)",
      "[4]  rSensor[0][0]=\"21.5\"  timestamp:1700000000",
      "[4]  rSensor[0][1]=\"-2048000.2\"  timestamp:1700000000",
      "[4]  rSensor[0][2]=\"\"  timestamp:1700000000",
      "[4]  rSensor[0][3]=\"21.5\"  timestamp:1700000000",
      "[4]  rSensor[0][5]=\"-2048000.2\"  timestamp:1700000000",
      "[4]tessad remote_poll: File \"/tmp/page1.xml\" gefunden.",
      "[4]File 1 eingelesen (" + std::to_string(long_page.size()) + " Bytes)",
      "[4]  rSensor[1][0]=\"" + std::string(255, 'A') + "\"  timestamp:1700000000",
  };
  EXPECT_EQ(lines, expect);

  // The next pass finds no file: the values stand and are aged.
  lines = poll_at(kT + 10);
  EXPECT_EQ(value(0, 0), "21.5");
  EXPECT_EQ(rs(0, 0).stamp, kT);
  EXPECT_EQ(lines.front(), "[4]tessad remote_poll: File \"/tmp/page0.xml\" nicht gefunden.");
  EXPECT_EQ(count(lines, "[4]  rSensor[0][0]=\"21.5\"  age:10s"), 1);
  EXPECT_EQ(count(lines, "[4]  rSensor[0][4]=\"-2048000.0\"  age:1700000010s"), 0);
}

TEST_F(RemoteTest, ValuesTurnStaleOnceOlderThanMaxAge) {
  page(0, 1, "/tmp/page0.xml", 300, {{"data.temp", 0}, {"data.temp", -1}});
  page(1, 1, "/tmp/page1.xml", 300, {{"data.temp", 1}});
  set("/control/sensors_remote/max_pages", 2);
  load_remote_pages(*st);
  root.write("/tmp/page0.xml", kPage);
  poll_at(kT);
  // Page 1 has never come: stale from the first pass.
  EXPECT_EQ(value(1, 0), "-2048000.3");

  auto lines = poll_at(kT + 300);
  EXPECT_EQ(value(0, 0), "21.5");
  lines = poll_at(kT + 301);
  EXPECT_EQ(value(0, 0), "-2048000.3");
  EXPECT_EQ(count(lines, "[4]  rSensor[0][0]=\"21.5\"  age:301s"), 2);
  lines = poll_at(kT + 302);
  EXPECT_EQ(value(0, 0), "-2048000.3");
  EXPECT_EQ(count(lines, "[4]  rSensor[0][0]=\"-2048000.3\"  age:302s"), 2);
  EXPECT_EQ(value(0, 1), "-2048000.0");  // no target: never aged

  root.write("/tmp/page0.xml", kPage);
  poll_at(kT + 400);
  EXPECT_EQ(value(0, 0), "21.5");

  // A reload starts over: nothing received yet, and stale at the next pass.
  load_remote_pages(*st);
  EXPECT_EQ(value(0, 0), "-2048000.0");
  poll_at(kT + 401);
  EXPECT_EQ(value(0, 0), "-2048000.3");
}

TEST_F(RemoteTest, ADisabledPageKeepsItsValuesAndTheyStillReachTheirTargets) {
  page(0, 1, "/tmp/page0.xml", 5, {{"data.temp", 7}});
  page(1, 0, "/tmp/page1.xml", 5, {{"data.temp", 8}});
  set("/control/sensors_remote/max_pages", 2);
  load_remote_pages(*st);
  root.write("/tmp/page0.xml", kPage);
  root.write("/tmp/page1.xml", kPage);
  poll_at(kT);
  st->remote.pages[0].enabled = 0;
  poll_at(kT + 60);

  EXPECT_EQ(value(0, 0), "21.5");
  EXPECT_EQ(value(1, 0), "-2048000.0");
  EXPECT_TRUE(root.exists("/tmp/page1.xml"));  // not taken either
  copy_values(*st);
  EXPECT_STREQ(st->logical[7].value_text, "21.5");
  EXPECT_DOUBLE_EQ(st->logical[7].value_float, 21.5);
  EXPECT_EQ(st->logical[7].value_int, 2150);
  EXPECT_DOUBLE_EQ(st->logical[8].value_float, -2048000.0);
}

// Another unit's page is outside input: a number no representation holds
// is no value, and control characters never reach the live database.
TEST(RemoteValue, NumbersBeyondTheRepresentationsAreNoValue) {
  struct Case {
    std::string content, value;
  } cases[] = {
      {"21.5", "21.5"},
      {"-12.25", "-12.25"},
      {"21474836.47", "21474836.47"},
      {"21474836.48", "-2048000.00"},
      {"1e308", "-2048000.00"},
      {"-1e308", "-2048000.00"},
      {"1e400", "-2048000.00"},
      {"inf", "-2048000.00"},
      {" -INFINITY", "-2048000.00"},
      {"nan", "-2048000.00"},
      {"0x1p80", "-2048000.00"},
      {"1e3\n1e400", "-2048000.00"},  // the break dropped first, then read as one number
      {"on\r\nline\x01\x7f two\t", "online two"},
      {"open", "open"},
  };
  for (const Case& c : cases) {
    const std::string page = "<page><data><v>" + c.content + "</v></data></page>";
    char out[256];
    read_remote_value(page.c_str(), "data.v", out, sizeof out);
    EXPECT_EQ(std::string(out), c.value) << c.content;
  }
  char out[256];
  read_remote_value("<page><data></data></page>", "data.v", out, sizeof out);
  EXPECT_STREQ(out, "-2048000.2");
}

TEST_F(RemoteTest, AValueNoRepresentationHoldsNeverBecomesAnExtreme) {
  set("/control/sensors_logical/max_sensors", 4);
  set("/control/sensors_logical/sensor3/function", 1);
  // Extremes no reading could have set start over at their presets.
  set_text("/control/sensors_logical/sensor3/maximum", "inf");
  set_text("/control/sensors_logical/sensor3/minimum", "nan");
  load_logical_sensors(*st);
  page(0, 1, "/tmp/page0.xml", 300, {{"v", 3}});
  set("/control/sensors_remote/max_pages", 1);
  load_remote_pages(*st);
  for (const char* content : {"1e308", "inf", "nan", "-1e308"}) {
    for (int pass = 0; pass < 12; ++pass) {
      root.write("/tmp/page0.xml", std::string("<page><v>") + content + "</v></page>");
      poll_at(kT + pass);
      copy_values(*st);
    }
    EXPECT_STREQ(st->logical[3].value_text, "-2048000.00") << content;
    EXPECT_EQ(st->logical[3].value_int, -204800000) << content;
    EXPECT_DOUBLE_EQ(st->logical[3].maximum, -2048000.02) << content;
    EXPECT_DOUBLE_EQ(st->logical[3].minimum, 2048000.02) << content;
  }
  EXPECT_EQ(get_text("/control/sensors_logical/sensor3/maximum"), "inf");
  // A real reading is still taken as the extreme it is.
  for (int pass = 0; pass < 12; ++pass) {
    root.write("/tmp/page0.xml", "<page><v>25.5</v></page>");
    poll_at(kT + 100 + pass);
    copy_values(*st);
  }
  EXPECT_DOUBLE_EQ(st->logical[3].maximum, 25.5);
  EXPECT_EQ(get_text("/control/sensors_logical/sensor3/maximum"), "25.50");
}

TEST_F(RemoteTest, ALargePageIsCutToTheBuffer) {
  std::string big = "<a><v>1.5</v></a>" + std::string(130000, ' ') + "<b><v>2</v></b>";
  page(0, 1, "/tmp/big.xml", 300, {{"a.v", 0}, {"b.v", 1}});
  set("/control/sensors_remote/max_pages", 1);
  load_remote_pages(*st);
  root.write("/tmp/big.xml", big);
  auto lines = poll_at(kT);
  EXPECT_EQ(value(0, 0), "1.5");
  EXPECT_EQ(value(0, 1), "-2048000.2");
  EXPECT_EQ(count(lines, "[4]File 0 eingelesen (127999 Bytes)"), 1);
  EXPECT_FALSE(root.exists("/tmp/big.xml"));
}

TEST_F(RemoteTest, OnlyARegularFileIsTaken) {
  // A file name that names a directory, and one that is empty.
  std::filesystem::create_directories(root.path("/tmp/pages"));
  page(0, 1, "/tmp/pages", 300, {{"data.temp", 0}});
  page(1, 1, "", 300, {{"data.temp", 1}});
  set("/control/sensors_remote/max_pages", 2);
  load_remote_pages(*st);
  auto lines = poll_at(kT);
  EXPECT_TRUE(std::filesystem::is_directory(root.path("/tmp/pages")));
  EXPECT_EQ(tmp_files(), std::vector<std::string>{"pages"});
  EXPECT_EQ(count(lines, "[4]tessad remote_poll: File \"/tmp/pages\" nicht gefunden."), 1);
  EXPECT_EQ(count(lines, "[4]tessad remote_poll: File \"\" nicht gefunden."), 1);
  EXPECT_EQ(value(0, 0), "-2048000.3");
}

TEST_F(RemoteTest, APageThatCannotBeReadIsLeftForTheNextPass) {
  page(0, 1, "/tmp/page0.xml", 300, {{"data.temp", 0}});
  set("/control/sensors_remote/max_pages", 1);
  load_remote_pages(*st);
  root.write("/tmp/page0.xml", kPage);
  poll_at(kT);
  ASSERT_EQ(value(0, 0), "21.5");
  // A regular file that opens but whose first read fails (EIO), which no
  // permission bit can make happen for root.
  std::filesystem::create_symlink("/proc/self/mem", root.path("/tmp/page0.xml"));
  auto lines = poll_at(kT + 301);
  EXPECT_EQ(count(lines, "[4]tessad remote_poll: File \"/tmp/page0.xml\" nicht gefunden."), 1);
  EXPECT_EQ(value(0, 0), "-2048000.3");  // aged, not read as an empty page
  EXPECT_EQ(tmp_files(), std::vector<std::string>{"page0.xml"});
  EXPECT_TRUE(std::filesystem::is_symlink(root.path("/tmp/page0.xml")));
}

}  // namespace
}  // namespace tessad::test
