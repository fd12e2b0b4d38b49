// fetchad: downloads the remote sensor pages with wget, each at its own poll
// interval, and moves every page into place as a whole file, where tessad
// reads and deletes it. The pages are the ones under
// /control/sensors_remote/, which tessad reads too.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/config_store.h"
#include "common/log.h"
#include "common/paths.h"
#include "common/redact.h"
#include "common/shell.h"
#include "common/tag.h"

namespace korvex::fetchad {
namespace {

constexpr int kMaxPages = 32;
constexpr auto kPassPause = std::chrono::milliseconds(200);
constexpr const char* kLogFile = "/www/reports/fetchad.log";
constexpr const char* kDownload = "/tmp/download.tmp";

constexpr const char* kReloadTag = "/control/sensors_remote/reload_counter";
constexpr const char* kLogLevelTag = "/control/sensors_remote/loglevel";
constexpr const char* kMaxPagesTag = "/control/sensors_remote/max_pages";

struct Page {
  std::int8_t enabled = 0;
  // As long as the store can give, so an address is never cut into another one.
  char web_url[store::kValueSize] = "";
  char local_filename[store::kValueSize] = "";
  std::int32_t poll_interval = 60;
  std::time_t next_time = 0;
};

struct State {
  std::array<Page, kMaxPages> pages{};
  long reload_counter = 0;
  bool loaded = false;
  store::Db db;
};

// "/control/sensors_remote/page<i>/..."
constexpr const char* kPage = "/control/sensors_remote/page";

void read_log_level(sqlite3* db) {
  korvex::log::set_threshold(static_cast<std::uint8_t>(lese_config_int(db, kLogLevelTag)));
}

// Pages at or beyond max_pages are left as they are: a lowered count keeps
// them downloading with their earlier settings.
void load_configuration(State& st) {
  sqlite3* db = st.db.get();
  st.reload_counter = lese_config_int(db, kReloadTag);
  read_log_level(db);
  int n = static_cast<std::int16_t>(lese_config_int(db, kMaxPagesTag));
  if (n > kMaxPages) {
    schreibe_logf(2, "Configured value %s is %d; larger than MAX_PAGES, using MAX_PAGES=%d instead.", kMaxPagesTag,
                  n, kMaxPages);
    n = kMaxPages;
  }
  int count = 0;
  for (int i = 0; i < n; ++i) {
    Page& p = st.pages[static_cast<std::size_t>(i)];
    p.enabled = static_cast<std::int8_t>(lese_config_int(db, korvex::tag(kPage, i, "enabled")));
    if (p.enabled <= 0) continue;
    p.next_time = 0;
    lese_config_string(db, korvex::tag(kPage, i, "web_url"), p.web_url);
    lese_config_string(db, korvex::tag(kPage, i, "local_filename"), p.local_filename);
    p.poll_interval = static_cast<std::int32_t>(lese_config_int(db, korvex::tag(kPage, i, "poll_interval")));
    ++count;
  }
  st.loaded = true;
  schreibe_logf(3, "Global fetchad Configuration read. Loglevel:%d, Files:%d", korvex::log::threshold(), count);
}

// One download into the buffer file, then one move into place. wget leaves
// an empty buffer file behind when it fails; that is removed instead of
// moved, so a failed download leaves no new page and tessad ages the old
// values rather than reading an empty page as fresh.
void fetch_page(const Page& p) {
  const std::string buffer = korvex::rooted(kDownload);
  int rc = shell::run("wget --output-document=" + shell::quote(buffer) + " --quiet -- " + shell::quote(p.web_url));
  long size = -2;
  if (rc != 0) {
    ::unlink(buffer.c_str());
  } else {
    // The size from the file system: a page of any size is measured whole.
    struct stat st{};
    if (::stat(buffer.c_str(), &st) == 0) size = static_cast<long>(st.st_size);
    shell::run("mv -- " + shell::quote(buffer) + " " + shell::quote(korvex::rooted(p.local_filename)));
  }
  schreibe_logf(4, "\"%s\" --> \"%s\": (%ld Bytes)", korvex::redact::url(p.web_url).c_str(), p.local_filename, size);
}

void fetch_due_pages(State& st) {
  for (Page& p : st.pages) {
    if (p.enabled <= 0 || p.next_time > korvex::clock::now()) continue;
    fetch_page(p);
    p.next_time = korvex::clock::now() + p.poll_interval;
  }
}

// One pass: the reload check, then the pages that are due. A database that
// is not there yet is looked for again on the next pass.
void pass(State& st) {
  if (!st.db) {
    st.db = store::open_config();
    if (!st.db) return;
  }
  if (!st.loaded) {
    load_configuration(st);
    return;
  }
  if (lese_config_int(st.db.get(), kReloadTag) != st.reload_counter) {
    load_configuration(st);
    schreibe_log(1, "Global Download Configuration re-read.");
    return;
  }
  fetch_due_pages(st);
}

}  // namespace
}  // namespace korvex::fetchad

int main() {
  using namespace korvex::fetchad;
  State st;
  korvex::log::setup(kLogFile, 4, korvex::log::Form::with_console);
  st.db = korvex::store::open_config();
  // The start line already shows, and obeys, the configured level.
  if (st.db) read_log_level(st.db.get());
  char line[96];
  std::snprintf(line, sizeof line, "----------   fetchad started (debuglevel=%d)   ----------",
                korvex::log::threshold());
  schreibe_log(1, line);
  std::printf("%s\n", line);
  std::fflush(stdout);
  if (st.db) load_configuration(st);
  for (;;) {
    std::this_thread::sleep_for(kPassPause);
    pass(st);
  }
}
