// fetchad against a real HTTP server on the loopback of the test's own
// network namespace: wget fetches, fetchad moves the page into place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/lib/config.h"
#include "tests/lib/daemons.h"

using namespace korvex::test;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 8080;
const std::string kPage = "<sensors><t1>21.50</t1><h1>45</h1></sensors>\n";
const std::string kFileLine = "Global fetchad Configuration read. Loglevel:4, Files:";

class Fetchad : public ::testing::Test {
 protected:
  void SetUp() override {
    root.write("/srv/page.xml", kPage);
    server = start_http_server(root, kPort, root.path("/srv"));
    ASSERT_TRUE(eventually([] { return port_open(kPort); })) << server->err();
  }

  static std::string url(const std::string& name) {
    return "http://127.0.0.1:" + std::to_string(kPort) + "/" + name;
  }

  void page(int i, const std::string& enabled, const std::string& web, const std::string& file,
            const std::string& interval) {
    std::string base = "/control/sensors_remote/page" + std::to_string(i) + "/";
    set_config(base + "enabled", enabled);
    set_config(base + "web_url", web);
    set_config(base + "local_filename", file);
    set_config(base + "poll_interval", interval);
  }

  void start() {
    daemon = std::make_unique<Process>(std::vector<std::string>{bin("fetchad")}, root.dir());
    ASSERT_TRUE(eventually([&] { return log().find(kFileLine) != std::string::npos; })) << log();
  }

  std::string log() const { return root.read("/www/reports/fetchad.log"); }
  // Log lines of finished downloads of one page.
  std::size_t fetches(const std::string& web, const std::string& file) const {
    return count(log(), "]\"" + web + "\" --> \"" + file + "\": (");
  }

  TempRoot root;
  std::unique_ptr<Process> server;
  std::unique_ptr<Process> daemon;
};

TEST_F(Fetchad, PagesLandInPlaceAtTheirIntervals) {
  // Texts with shell meaning arrive literally; a failed download moves
  // nothing; a count above the table is cut to it.
  const std::string query = url("page.xml?a=1&b=2");
  const std::string odd = "/tmp/remote 'one';x.xml";
  make_config({{"/control/sensors_remote/loglevel", "4"}, {"/control/sensors_remote/max_pages", "40"}});
  page(0, "1", query, odd, "60");
  // A user part's password stays out of the log.
  const std::string missing = "http://anna:geheim@127.0.0.1:" + std::to_string(kPort) + "/missing.xml";
  page(1, "1", missing, "/tmp/remote1.xml", "60");
  page(2, "1", url("page.xml"), "/tmp/remote2.xml", "0");
  page(3, "0", url("page.xml"), "/tmp/remote3.xml", "0");
  start();

  EXPECT_TRUE(eventually([&] { return root.read(odd) == kPage; }));
  EXPECT_TRUE(eventually([&] { return fetches(url("page.xml"), "/tmp/remote2.xml") >= 4; }, 20s)) << log();
  daemon->stop();

  std::string l = log();
  EXPECT_NE(l.find("[1]----------   fetchad started (debuglevel=4)   ----------\n"), std::string::npos) << l;
  EXPECT_NE(l.find("[2]Configured value /control/sensors_remote/max_pages is 40; larger than MAX_PAGES, using "
                   "MAX_PAGES=32 instead.\n"),
            std::string::npos)
      << l;
  EXPECT_NE(l.find("[3]" + kFileLine + "3\n"), std::string::npos) << l;
  EXPECT_NE(l.find("[4]\"" + query + "\" --> \"" + odd + "\": (" + std::to_string(kPage.size()) + " Bytes)\n"),
            std::string::npos)
      << l;
  const std::string shown = "http://anna:***@127.0.0.1:" + std::to_string(kPort) + "/missing.xml";
  EXPECT_NE(l.find("[4]\"" + shown + "\" --> \"/tmp/remote1.xml\": (-2 Bytes)\n"), std::string::npos) << l;
  EXPECT_EQ(l.find("geheim"), std::string::npos) << l;
  // Interval 60: once at start; interval 0: every pass.
  EXPECT_EQ(fetches(query, odd), 1u);
  EXPECT_EQ(fetches(shown, "/tmp/remote1.xml"), 1u);
  EXPECT_EQ(root.read("/tmp/remote2.xml"), kPage);
  EXPECT_FALSE(root.exists("/tmp/remote1.xml"));
  EXPECT_FALSE(root.exists("/tmp/remote3.xml"));
  EXPECT_NE(daemon->out().find("----------   fetchad started (debuglevel=4)   ----------\n"), std::string::npos);
}

TEST_F(Fetchad, LoweredPageCountKeepsTheOthersWithTheirOldSettings) {
  make_config({{"/control/sensors_remote/loglevel", "4"},
               {"/control/sensors_remote/max_pages", "3"},
               {"/control/sensors_remote/reload_counter", "1"}});
  for (int i = 0; i < 3; ++i) page(i, "1", url("page.xml"), "/tmp/p" + std::to_string(i) + ".xml", "1");
  start();
  for (const char* f : {"/tmp/p0.xml", "/tmp/p1.xml", "/tmp/p2.xml"}) {
    EXPECT_TRUE(eventually([&] { return root.exists(f); })) << f;
  }

  set_config("/control/sensors_remote/max_pages", "1");
  page(0, "1", url("page.xml"), "/tmp/new0.xml", "1");
  page(1, "1", url("page.xml"), "/tmp/new1.xml", "1");
  set_config("/control/sensors_remote/reload_counter", "2");
  ASSERT_TRUE(eventually([&] { return log().find("[1]Global Download Configuration re-read.\n") != std::string::npos; }));
  EXPECT_NE(log().find(kFileLine + "1\n"), std::string::npos);

  // As tessad would: take the pages away and see which come back.
  for (const char* f : {"/tmp/p0.xml", "/tmp/p1.xml", "/tmp/p2.xml"}) std::filesystem::remove(root.path(f));
  EXPECT_TRUE(eventually([&] { return root.exists("/tmp/new0.xml"); }));
  EXPECT_TRUE(eventually([&] { return root.exists("/tmp/p1.xml") && root.exists("/tmp/p2.xml"); }));
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(root.exists("/tmp/new1.xml"));
  EXPECT_FALSE(root.exists("/tmp/p0.xml"));
}

}  // namespace
