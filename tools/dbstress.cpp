// dbstress: loads the configuration database by rewriting one key in a loop
// through the store's own write path, from one or more writer processes, and
// shows what the writers see: writes per second, median, p99 and maximum
// write latency, writes that had to wait out a busy database and writes that
// were given up. For a board whose flash or configuration database is
// suspected.
//
//   dbstress [-k TAG] [-n WRITES] [-w WRITERS]
//
// One line per second and a summary at the end, also on Ctrl-C. Each writer
// keeps one connection, as a daemon does, and retries a busy database every
// 33.333 ms for at most 51 attempts; a write given up then is lost, and any
// lost write makes the exit status 1. The key's earlier value is put back at
// the end.
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/config_store.h"
#include "common/paths.h"

namespace {

namespace store = korvex::store;
using Clock = std::chrono::steady_clock;

constexpr int kUsageError = 2;
constexpr const char* kDefaultTag = "/control/dbstress/counter";
constexpr int kMaxWriters = 64;

struct Options {
  std::string tag = kDefaultTag;
  std::uint64_t writes = 0;  // 0: endless
  int writers = 1;
};

int usage() {
  std::fprintf(stderr,
               "usage: dbstress [-k TAG] [-n WRITES] [-w WRITERS]\n"
               "  -k TAG      the key to rewrite (default %s); its value is put back at the end\n"
               "  -n WRITES   stop after this many writes in all (default: endless, until Ctrl-C)\n"
               "  -w WRITERS  writer processes, each with its own connection (1 to %d, default 1)\n",
               kDefaultTag, kMaxWriters);
  return kUsageError;
}

bool parse_count(const char* text, std::uint64_t min, std::uint64_t max, std::uint64_t& out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

bool parse_options(int argc, char** argv, Options& o) {
  int c;
  std::uint64_t n;
  while ((c = ::getopt(argc, argv, "k:n:w:")) != -1) {
    switch (c) {
      case 'k':
        if (optarg[0] == '\0') return false;
        o.tag = optarg;
        break;
      case 'n':
        if (!parse_count(optarg, 1, UINT64_MAX, n)) return false;
        o.writes = n;
        break;
      case 'w':
        if (!parse_count(optarg, 1, kMaxWriters, n)) return false;
        o.writers = static_cast<int>(n);
        break;
      default:
        return false;
    }
  }
  return optind == argc;
}

// What a writer tells the parent about each write, in one atomic pipe write.
struct Sample {
  std::uint32_t micros;  // the whole write, busy waits included
  std::uint8_t retried;  // stored after waiting out a busy or locked database
  std::uint8_t lost;     // given up or failed
  std::uint8_t pad[2];
};
static_assert(sizeof(Sample) == 8);

volatile std::sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

void catch_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

bool write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One writer process: its own connection, `writes` writes (0: until told to
// stop), one sample per write into the pipe.
int run_writer(const Options& o, int index, std::uint64_t writes, int out) {
  store::Db db = store::open_config();
  if (!db) {
    std::fprintf(stderr, "dbstress: writer %d cannot open %s\n", index,
                 korvex::rooted(store::kConfigDbPath).c_str());
    return 1;
  }
  char value[64];
  for (std::uint64_t i = 0; (writes == 0 || i < writes) && g_stop == 0; ++i) {
    std::snprintf(value, sizeof value, "%d:%llu", index, static_cast<unsigned long long>(i));
    int busy_waits = 0;
    Clock::time_point start = Clock::now();
    bool ok = store::write_string(db.get(), o.tag.c_str(), value, korvex::sql::kStressWriteRetry, &busy_waits);
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    Sample s{};
    s.micros = us > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(us);
    s.retried = ok && busy_waits > 0 ? 1 : 0;
    s.lost = ok ? 0 : 1;
    if (!write_all(out, &s, sizeof s)) return 1;
  }
  return 0;
}

// Write latencies in microseconds, exact below 128 us and within 1/64 of the
// value above, so an endless run keeps a fixed 14 KB whatever its length.
class Latencies {
 public:
  void add(std::uint32_t us) {
    ++counts_[bucket(us)];
    ++total_;
    if (us > max_) max_ = us;
  }
  void add(const Latencies& other) {
    for (std::size_t i = 0; i < kBuckets; ++i) counts_[i] += other.counts_[i];
    total_ += other.total_;
    if (other.max_ > max_) max_ = other.max_;
  }
  std::uint64_t count() const { return total_; }
  std::uint32_t max() const { return max_; }
  // The latency that q of the writes did not exceed (the middle of its
  // bucket, never above the largest seen).
  std::uint32_t quantile(double q) const {
    if (total_ == 0) return 0;
    std::uint64_t rank = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(total_)));
    if (rank < 1) rank = 1;
    if (rank > total_) rank = total_;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
      seen += counts_[i];
      if (seen >= rank) {
        std::uint64_t mid = middle(i);
        return mid > max_ ? max_ : static_cast<std::uint32_t>(mid);
      }
    }
    return max_;
  }

 private:
  static constexpr unsigned kExact = 128;  // 2^7
  static constexpr unsigned kSteps = 64;   // per doubling above kExact
  static constexpr std::size_t kBuckets = kExact + (32 - 7) * kSteps;

  static std::size_t bucket(std::uint32_t us) {
    if (us < kExact) return us;
    unsigned e = static_cast<unsigned>(std::bit_width(us)) - 1;  // 7..31
    unsigned step = (us >> (e - 6)) & (kSteps - 1);
    return kExact + (e - 7) * kSteps + step;
  }
  static std::uint64_t middle(std::size_t b) {
    if (b < kExact) return b;
    unsigned e = static_cast<unsigned>((b - kExact) / kSteps) + 7;
    std::uint64_t step = (b - kExact) % kSteps;
    std::uint64_t width = std::uint64_t{1} << (e - 6);
    return (kSteps + step) * width + width / 2;
  }

  std::array<std::uint64_t, kBuckets> counts_{};
  std::uint64_t total_ = 0;
  std::uint32_t max_ = 0;
};

struct Tally {
  Latencies latencies;
  std::uint64_t retried = 0;
  std::uint64_t lost = 0;
  void add(const Sample& s) {
    latencies.add(s.micros);
    retried += s.retried;
    lost += s.lost;
  }
  void add(const Tally& t) {
    latencies.add(t.latencies);
    retried += t.retried;
    lost += t.lost;
  }
};

std::string ms(const Latencies& l, std::uint32_t us) {
  if (l.count() == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", us / 1000.0);
  return text;
}

void print_figures(const Tally& t, double seconds) {
  const Latencies& l = t.latencies;
  double rate = seconds > 0 ? static_cast<double>(l.count()) / seconds : 0.0;
  std::printf("%.0f writes/s, median %s, p99 %s, max %s, retried %llu, lost %llu\n", rate,
              ms(l, l.quantile(0.5)).c_str(), ms(l, l.quantile(0.99)).c_str(), ms(l, l.max()).c_str(),
              static_cast<unsigned long long>(t.retried), static_cast<unsigned long long>(t.lost));
}

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Makes sure the key has a row before several writers race for it (each
// would otherwise find none and insert its own); returns the value it had.
bool prepare_key(const Options& o, bool& existed, std::string& before) {
  store::Db db = store::open_config();
  if (!db) {
    std::fprintf(stderr, "dbstress: no configuration database at %s (run confdb init first)\n",
                 korvex::rooted(store::kConfigDbPath).c_str());
    return false;
  }
  int rows = 0;
  bool ok = store::for_each(db.get(), o.tag.c_str(), [&](const char* tag, const char* value) {
    if (o.tag == tag) {
      ++rows;
      before = value;
    }
  });
  if (!ok) {
    std::fprintf(stderr, "dbstress: cannot read the config table of %s\n",
                 korvex::rooted(store::kConfigDbPath).c_str());
    return false;
  }
  existed = rows > 0;
  return existed || store::write_string(db.get(), o.tag.c_str(), "0");
}

void restore_key(const Options& o, const std::string& before) {
  store::Db db = store::open_config();
  if (!db || !store::write_string(db.get(), o.tag.c_str(), before.c_str())) {
    std::fprintf(stderr, "dbstress: could not put back the earlier value of %s\n", o.tag.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) return usage();
  bool existed = false;
  std::string before;
  if (!prepare_key(o, existed, before)) return 1;

  int fds[2];
  if (::pipe(fds) != 0) {
    std::perror("dbstress: pipe");
    return 1;
  }
  catch_stop_signals();
  std::vector<pid_t> writers;
  for (int i = 0; i < o.writers; ++i) {
    std::uint64_t share = o.writes / static_cast<std::uint64_t>(o.writers) +
                          (static_cast<std::uint64_t>(i) < o.writes % static_cast<std::uint64_t>(o.writers) ? 1 : 0);
    if (o.writes != 0 && share == 0) break;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
      std::perror("dbstress: fork");
      g_stop = 1;
      break;
    }
    if (pid == 0) {
      ::close(fds[0]);
      std::_Exit(run_writer(o, i, share, fds[1]));
    }
    writers.push_back(pid);
  }
  ::close(fds[1]);
  std::printf("dbstress: %zu writer%s rewriting %s in %s%s\n", writers.size(), writers.size() == 1 ? "" : "s",
              o.tag.c_str(), korvex::rooted(store::kConfigDbPath).c_str(), o.writes == 0 ? " until Ctrl-C" : "");
  std::fflush(stdout);

  const Clock::time_point start = Clock::now();
  Clock::time_point tick = start;
  Tally total, second;
  bool stopping = false;
  alignas(Sample) char buf[sizeof(Sample) * 512];
  std::size_t held = 0;
  for (;;) {
    if (g_stop != 0 && !stopping) {
      // A signal sent to this process alone still stops every writer after
      // the write it is in.
      stopping = true;
      for (pid_t pid : writers) ::kill(pid, SIGTERM);
    }
    Clock::time_point next = tick + std::chrono::seconds(1);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, wait < 0 ? 0 : static_cast<int>(wait) + 1);
    if (ready > 0) {
      ssize_t n = ::read(fds[0], buf + held, sizeof buf - held);
      if (n == 0) break;  // every writer has closed its end
      if (n > 0) {
        held += static_cast<std::size_t>(n);
        std::size_t whole = held / sizeof(Sample);
        for (std::size_t i = 0; i < whole; ++i) {
          Sample s;
          std::memcpy(&s, buf + i * sizeof s, sizeof s);
          second.add(s);
        }
        held -= whole * sizeof(Sample);
        std::memmove(buf, buf + whole * sizeof(Sample), held);
      } else if (errno != EINTR) {
        std::perror("dbstress: read");
        break;
      }
    } else if (ready < 0 && errno != EINTR) {
      std::perror("dbstress: poll");
      break;
    }
    Clock::time_point now = Clock::now();
    if (now >= next) {
      std::printf("%6.0f s  ", seconds_between(start, now));
      print_figures(second, seconds_between(tick, now));
      std::fflush(stdout);
      total.add(second);
      second = Tally{};
      tick = now;
    }
  }
  total.add(second);
  const double elapsed = seconds_between(start, Clock::now());

  int failed_writers = 0;
  for (pid_t pid : writers) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed_writers;
  }
  if (existed) restore_key(o, before);

  std::printf("dbstress: %llu writes in %.1f s, ", static_cast<unsigned long long>(total.latencies.count()), elapsed);
  print_figures(total, elapsed);
  if (failed_writers > 0) std::printf("dbstress: %d writer%s failed\n", failed_writers, failed_writers == 1 ? "" : "s");
  return total.lost > 0 || failed_writers > 0 ? 1 : 0;
}
