// Remote sensor pages. fetchad drops every downloaded page as a file; each
// pass takes the file of every enabled page that is there, extracts the
// configured elements and deletes it, so a page is read once. Pages that did
// not come have their values aged: a value older than the page's max_age
// turns into the stale marker. The copy step of the logical sensors carries
// the texts on to their targets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/clock.h"
#include "common/config_store.h"
#include "common/fd.h"
#include "common/log.h"
#include "common/paths.h"
#include "common/tag.h"
#include "common/values.h"
#include "common/xml_file.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

// The page buffer; the last byte holds the terminator, a larger page is cut.
constexpr std::size_t kPageBuffer = 128000;

// Value markers, read as numbers by the copy step like any other value.
constexpr const char* kNothingYet = "-2048000.0";
constexpr const char* kNotFound = "-2048000.2";
constexpr const char* kStale = "-2048000.3";
// The no-value representation, for a number no reader could hold.
constexpr const char* kNoValue = "-2048000.00";

// A page is renamed to this beside itself while it is read.
constexpr const char* kTakenSuffix = ".tessad";

constexpr const char* kReloadTag = "/control/sensors_remote/reload_counter";
constexpr const char* kMaxPagesTag = "/control/sensors_remote/max_pages";

// One buffer for the whole process: the daemon has one thread, and a page
// is done with before the next one is read.
char page_text[kPageBuffer];

// "/control/sensors_remote/page<a>/..."
constexpr const char* kPage = "/control/sensors_remote/page";

// A count kept in 16 bits (as fetchad keeps it, so both see the same pages),
// then cut to the table.
std::int16_t bounded_count(long configured, int limit, const char* tag, const char* limit_name) {
  long n = static_cast<std::int16_t>(configured);
  if (n > limit) {
    schreibe_logf(2, "Configured value %s is %ld; larger than %s, using %s=%d instead.", tag, n, limit_name,
                  limit_name, limit);
    n = limit;
  }
  return static_cast<std::int16_t>(n < 0 ? 0 : n);
}

// A target outside the logical sensors is ignored like a negative one; it is
// checked before it is narrowed, so no large number wraps onto a sensor.
std::int16_t bounded_target(long configured, const char* tag) {
  if (configured < 0) return -1;
  if (configured >= korvex::MAX_LOGICAL_SENSORS) {
    schreibe_logf(2, "Configured value %s is %ld; not below MAX_LOGICAL_SENSORS=%d, remote sensor ignored.", tag,
                  configured, korvex::MAX_LOGICAL_SENSORS);
    return -1;
  }
  return static_cast<std::int16_t>(configured);
}

bool has_target(const RemoteSensor& rs) { return rs.target >= 0 && rs.target < korvex::MAX_LOGICAL_SENSORS; }

void load_page(sqlite3* db, int a, RemotePage& page, RemoteCounts& counts) {
  page.enabled = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kPage, a, "enabled")));
  read_text(db, korvex::tag(kPage, a, "local_filename"), page.local_filename);
  korvex::TagPath count_tag = korvex::tag(kPage, a, "max_sensors");
  page.max_sensors = bounded_count(lese_config_int(db, count_tag), kMaxRemoteSensors, count_tag, "MAX_REMOTE_SENSORS");
  page.max_age = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kPage, a, "max_age")));
  if (page.enabled > 0) ++counts.enabled_pages;

  for (int i = 0; i < page.max_sensors; ++i) {
    RemoteSensor& rs = page.sensors[static_cast<std::size_t>(i)];
    read_text(db, korvex::tag(kPage, a, "sensor", i, "xmltag"), rs.xmltag);
    korvex::TagPath target_tag = korvex::tag(kPage, a, "sensor", i, "target");
    rs.target = bounded_target(lese_config_int(db, target_tag), target_tag);
    rs.stamp = 0;
    set_text(rs.value, sizeof rs.value, kNothingYet);
    if (has_target(rs)) ++counts.xml_sensors;
  }
}

// The whole file into the buffer, cut to fit. Bytes read, or -1 when it
// cannot be opened, is no regular file or a read fails.
long read_page(const std::string& path) {
  korvex::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat sb{};
  if (!fd || ::fstat(fd.get(), &sb) != 0 || !S_ISREG(sb.st_mode)) return -1;
  std::size_t n = 0;
  while (n < kPageBuffer - 1) {
    ssize_t got = ::read(fd.get(), page_text + n, kPageBuffer - 1 - n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    n += static_cast<std::size_t>(got);
  }
  page_text[n] = '\0';
  return static_cast<long>(n);
}

// A link keeps a newer page that fetchad put in place meanwhile (the link
// then fails and the unread older one goes); a file system without links
// gets the rename.
void put_back(const std::string& taken, const std::string& path) {
  if (taken == path) return;
  if (::link(taken.c_str(), path.c_str()) == 0 || errno == EEXIST) {
    ::unlink(taken.c_str());
  } else {
    ::rename(taken.c_str(), path.c_str());
  }
}

// Takes the page file: read it and delete it. fetchad moves every new page
// into place with one rename, so the page is first renamed to a name of our
// own; a page that lands while this one is read then stays for the next
// pass instead of being deleted unread. Where the rename is refused the page
// is read in place. Only a regular file is taken, so a name that points at a
// directory never moves it. A page that cannot be read is not consumed: it
// goes back under its name for the next pass, unless a newer page has landed
// there meanwhile. Bytes read, or -1 when there is no page that could be read.
long take_page(const char* local_filename) {
  const std::string path = korvex::rooted(local_filename);
  struct stat sb{};
  if (local_filename[0] == '\0' || ::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return -1;
  std::string taken = path + kTakenSuffix;
  if (::rename(path.c_str(), taken.c_str()) != 0) {
    if (errno == ENOENT) return -1;  // gone since the look
    taken = path;
  }
  long n = read_page(taken);
  if (n < 0) {
    put_back(taken, path);
    return -1;
  }
  if (::unlink(taken.c_str()) != 0) {
    schreibe_logf(3, "tessad remote_poll: File \"%s\" konnte nicht gel\xF6scht werden: %s", local_filename,
                  std::strerror(errno));
  }
  return n;
}

void extract_values(int a, RemotePage& page, std::time_t now) {
  for (int i = 0; i < page.max_sensors; ++i) {
    RemoteSensor& rs = page.sensors[static_cast<std::size_t>(i)];
    if (!has_target(rs)) continue;
    // The value text holds 255 characters; a longer content is cut.
    read_remote_value(page_text, rs.xmltag, rs.value, sizeof rs.value);
    rs.stamp = now;
    schreibe_logf(4, "  rSensor[%d][%i]=\"%s\"  timestamp:%ld", a, i, rs.value, static_cast<long>(now));
  }
}

void age_values(int a, RemotePage& page, std::time_t now) {
  for (int i = 0; i < page.max_sensors; ++i) {
    RemoteSensor& rs = page.sensors[static_cast<std::size_t>(i)];
    if (!has_target(rs)) continue;
    long age = static_cast<long>(now - rs.stamp);
    schreibe_logf(4, "  rSensor[%d][%i]=\"%s\"  age:%lds", a, i, rs.value, age);
    if (age > page.max_age) {
      schreibe_logf(4, "  rSensor[%d][%i]=\"%s\"  age:%lds", a, i, rs.value, age);
      set_text(rs.value, sizeof rs.value, kStale);
    }
  }
}

}  // namespace

void read_remote_value(const char* page, const char* path, char* out, std::size_t size) {
  if (size == 0) return;
  if (parse_xml_recursive(page, path, out, size) < 0) {
    set_text(out, size, kNotFound);
    return;
  }
  // Another unit's page may carry anything; line breaks and other control
  // bytes would reach the live database and every page that shows the text.
  std::size_t kept = 0;
  for (std::size_t i = 0; out[i] != '\0'; ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c >= 0x20 && c != 0x7F) out[kept++] = out[i];
  }
  out[kept] = '\0';
  // "inf", "nan", "1e308" and the like read as numbers no representation
  // holds: the double would become a stored extreme of hundreds of digits.
  char* end = nullptr;
  double v = std::strtod(out, &end);
  if (end != out && !korvex::representable(v)) set_text(out, size, kNoValue);
}

RemoteCounts load_remote_pages(State& st) {
  sqlite3* db = st.config.get();
  RemoteTable& r = st.remote;
  RemoteCounts counts;
  st.snapshots.remote = lese_config_int(db, kReloadTag);
  r.max_pages = bounded_count(lese_config_int(db, kMaxPagesTag), kMaxRemotePages, kMaxPagesTag, "MAX_REMOTE_PAGES");
  counts.pages = r.max_pages;
  for (int a = 0; a < r.max_pages; ++a) load_page(db, a, r.pages[static_cast<std::size_t>(a)], counts);
  schreibe_logf(3, "Remote:%d, rCount:%d, rXML:%d", counts.pages, counts.enabled_pages, counts.xml_sensors);
  return counts;
}

void remote_poll(State& st) {
  RemoteTable& r = st.remote;
  const int pages = r.max_pages < kMaxRemotePages ? r.max_pages : kMaxRemotePages;
  for (int a = 0; a < pages; ++a) {
    RemotePage& page = r.pages[static_cast<std::size_t>(a)];
    if (page.enabled <= 0) continue;
    if (page.max_sensors > kMaxRemoteSensors) page.max_sensors = kMaxRemoteSensors;
    const std::time_t now = korvex::clock::now();
    long bytes = take_page(page.local_filename);
    if (bytes >= 0) {
      schreibe_logf(4, "tessad remote_poll: File \"%s\" gefunden.", page.local_filename);
      schreibe_logf(4, "File %d eingelesen (%ld Bytes)", a, bytes);
      extract_values(a, page, now);
    } else {
      schreibe_logf(4, "tessad remote_poll: File \"%s\" nicht gefunden.", page.local_filename);
      age_values(a, page, now);
    }
  }
}

}  // namespace tessad
