// The way of a remote page through the real programs: python3's http.server
// on the loopback of the test's own network namespace serves it, fetchad
// fetches it with wget and moves it into place, tessad on a simulated board
// reads it into a logical sensor and publishes it in SHM_Sensordata.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/shm.h"
#include "tests/lib/config.h"
#include "tests/lib/daemons.h"

namespace {

using namespace korvex::test;
using namespace std::chrono_literals;

constexpr int kPort = 8080;

std::string url(const std::string& name) { return "http://127.0.0.1:" + std::to_string(kPort) + "/" + name; }

class RemoteDaemons : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(create_segments(error)) << error;
    std::filesystem::create_directories(root.path("/srv"));
    server = start_http_server(root, kPort, root.path("/srv"));
    ASSERT_TRUE(eventually([] { return port_open(kPort); })) << server->err();
    make_config({{"/control/tessad/log_level", "4"},
                 {"/control/tessad/delay_between_measurements", "50"},
                 {"/control/sensors_logical/max_sensors", "2"},
                 {"/control/sensors_logical/sensor0/function", "1"},
                 {"/control/sensors_logical/sensor1/function", "1"},
                 {"/control/sensors_remote/loglevel", "4"},
                 {"/control/sensors_remote/reload_counter", "1"}});
    write_board(root, "");
  }

  void TearDown() override {
    tessad.reset();
    fetchad.reset();
    server.reset();
    remove_segments();
  }

  // The page the server gives, replaced in one rename so no half page is served.
  void serve(const std::string& name, const std::string& temp) {
    root.write("/srv/" + name + ".part", "<?xml version=\"1.0\"?>\n<data><temp>" + temp + "</temp></data>\n");
    std::filesystem::rename(root.path("/srv/" + name + ".part"), root.path("/srv/" + name));
  }

  // Page a fetched from /<name> into /tmp/<name>, its one remote sensor
  // data.temp feeding logical sensor `target`.
  static void page(int a, const std::string& name, const std::string& poll_interval, const std::string& max_age,
                   int target) {
    std::string base = "/control/sensors_remote/page" + std::to_string(a) + "/";
    set_config(base + "enabled", "1");
    set_config(base + "web_url", url(name));
    set_config(base + "local_filename", "/tmp/" + name);
    set_config(base + "poll_interval", poll_interval);
    set_config(base + "max_sensors", "1");
    set_config(base + "max_age", max_age);
    set_config(base + "sensor0/xmltag", "data.temp");
    set_config(base + "sensor0/target", std::to_string(target));
  }

  void start() {
    fetchad = std::make_unique<Process>(std::vector<std::string>{bin("fetchad")}, root.dir());
    tessad = start_tessad(root);
    ASSERT_TRUE(tessad_started(root)) << tessad->out();
    data = korvex::shm::attach(korvex::shm::Segment::Sensordata);
    ASSERT_TRUE(data);
  }

  // The text tessad publishes for a logical sensor.
  std::string published(int sensor) const {
    const char* s = data.records()[sensor].value_string;
    return std::string(s, strnlen(s, sizeof data.records()[sensor].value_string));
  }
  bool publishes(int sensor, const std::string& text) const {
    return eventually([&] { return published(sensor) == text; });
  }

  std::string tessad_log() const { return root.read("/www/reports/tessad.log"); }
  std::string fetchad_log() const { return root.read("/www/reports/fetchad.log"); }
  std::size_t fetches(const std::string& name) const {
    return count(fetchad_log(), "]\"" + url(name) + "\" --> \"/tmp/" + name + "\": (");
  }

  TempRoot root;
  std::unique_ptr<Process> server;
  std::unique_ptr<Process> fetchad;
  std::unique_ptr<Process> tessad;
  korvex::shm::Attachment data;
};

TEST_F(RemoteDaemons, AServedPageReachesItsLogicalSensorAndAgesWhenItStops) {
  // Poll interval 0: fetched on every pass of fetchad.
  set_config("/control/sensors_remote/max_pages", "1");
  page(0, "garden.xml", "0", "2", 0);
  serve("garden.xml", "21.5");
  start();

  ASSERT_TRUE(publishes(0, "21.5")) << tessad_log();
  EXPECT_EQ(data.records()[0].value_int, 2150);
  serve("garden.xml", "22.75");
  ASSERT_TRUE(publishes(0, "22.75"));
  EXPECT_EQ(data.records()[0].value_int, 2275);
  EXPECT_TRUE(eventually([&] { return fetches("garden.xml") >= 5; })) << fetchad_log();
  EXPECT_GE(count(tessad_log(), "[4]tessad remote_poll: File \"/tmp/garden.xml\" gefunden.\n"), 2u);

  // The page goes away: fetchad moves nothing, tessad ages the value out.
  std::filesystem::remove(root.path("/srv/garden.xml"));
  EXPECT_TRUE(publishes(0, "-2048000.3")) << tessad_log();
  EXPECT_NE(fetchad_log().find('"' + url("garden.xml") + "\" --> \"/tmp/garden.xml\": (-2 Bytes)"),
            std::string::npos);
  EXPECT_TRUE(tessad->running());
  EXPECT_TRUE(fetchad->running());
}

TEST_F(RemoteDaemons, ALoweredPageCountKeepsTheOldPagesDownloading) {
  set_config("/control/sensors_remote/max_pages", "2");
  page(0, "p0.xml", "1", "300", 0);
  page(1, "p1.xml", "1", "300", 1);
  serve("p0.xml", "10");
  serve("p1.xml", "11");
  start();
  ASSERT_TRUE(publishes(0, "10")) << tessad_log();
  ASSERT_TRUE(publishes(1, "11")) << tessad_log();

  // Both daemons reload; fetchad keeps page 1 with its old settings, tessad
  // no longer reads it, so its file stays where fetchad puts it.
  set_config("/control/sensors_remote/max_pages", "1");
  set_config("/control/sensors_remote/reload_counter", "2");
  ASSERT_TRUE(eventually([&] { return fetchad_log().find("[1]Global Download Configuration re-read.\n") != std::string::npos; }));
  ASSERT_TRUE(eventually([&] { return tessad_log().find("[3]Remote:1, rCount:1, rXML:1\n") != std::string::npos; }));
  const std::size_t reloaded_at = tessad_log().size();
  const std::size_t fetched = fetches("p1.xml");

  serve("p0.xml", "20");
  serve("p1.xml", "21");
  EXPECT_TRUE(publishes(0, "20"));
  EXPECT_TRUE(eventually([&] { return fetches("p1.xml") >= fetched + 2; }, 15s)) << fetchad_log();
  EXPECT_TRUE(eventually([&] { return root.read("/tmp/p1.xml").find("<temp>21</temp>") != std::string::npos; }));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(root.exists("/tmp/p1.xml"));
  EXPECT_EQ(tessad_log().find("/tmp/p1.xml", reloaded_at), std::string::npos);
  EXPECT_NE(published(1), "21");
}

}  // namespace
