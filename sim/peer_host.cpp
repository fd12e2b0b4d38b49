#include "sim/peer_host.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/paths.h"
#include "sim/board_state.h"

namespace sim {
namespace {

// Outputs that changed wait at most this long for the state file, so a burst
// of writes to a display costs one file write, not one per byte pair.
constexpr std::uint64_t kRecordMs = 20;
constexpr std::size_t kReadSize = 256;

std::uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::string link_target(const std::string& link) {
  char buf[512];
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

PeerHost::PeerHost(std::string board_path) : path_(std::move(board_path)) {}

PeerHost::~PeerHost() { stop(); }

bool PeerHost::start() {
  last_record_ms_ = now_ms();
  return load();
}

bool PeerHost::load() {
  BoardFileStamp stamp;
  BoardText text;
  if (!read_board_file(path_, stamp, text)) return false;
  file_size_ = stamp.size;
  file_mtime_ns_ = stamp.mtime_ns;
  file_inode_ = stamp.inode;
  apply(text);
  return true;
}

void PeerHost::apply(const BoardText& text) {
  // Pins and chips are the GPIO-level board's; it reports their lines.
  for (const BoardFileProblem& p : text.problems) {
    if (p.peer) report_board_problem(path_, p);
  }
  std::vector<const PeerEntry*> wanted;
  for (const PeerEntry& entry : text.peers) {
    if (entry.peer.kind == "serial") {
      wanted.push_back(&entry);
    } else if (make_http_peer(entry.peer.type) == nullptr) {
      report_board_problem(path_, {entry.peer.line, "unknown http peer type \"" + entry.peer.type + "\"", true});
    }
  }
  // Peers that are gone, or whose type changed, give their link up first, so
  // a new peer on the same device finds the place free.
  std::erase_if(serial_, [&](std::unique_ptr<Serial>& s) {
    for (const PeerEntry* entry : wanted) {
      if (entry->peer.key() == s->line.key()) return false;
    }
    close_serial(*s);
    return true;
  });
  for (const PeerEntry* entry : wanted) {
    Serial* kept = nullptr;
    for (auto& s : serial_) {
      if (s->line.key() == entry->peer.key()) kept = s.get();
    }
    if (kept != nullptr) {
      // The same peer keeps its state and its line; only its settings change.
      kept->line = entry->peer;
      kept->peer->configure(peer_settings(*entry));
      dirty_ = true;
      continue;
    }
    if (auto s = open_serial(*entry)) serial_.push_back(std::move(s));
  }
}

std::unique_ptr<PeerHost::Serial> PeerHost::open_serial(const PeerEntry& entry) {
  auto s = std::make_unique<Serial>();
  s->line = entry.peer;
  s->peer = make_serial_peer(entry.peer.type);
  if (s->peer == nullptr) {
    report_board_problem(path_, {entry.peer.line, "unknown serial peer type \"" + entry.peer.type + "\"", true});
    return nullptr;
  }
  s->pty = std::make_unique<Pty>();
  if (!s->pty->ok()) {
    std::fprintf(stderr, "simad: no pseudo-terminal for %s\n", entry.peer.key().c_str());
    return nullptr;
  }
  s->link = korvex::rooted(entry.peer.dev);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(s->link).parent_path(), ec);
  struct stat st {};
  if (::lstat(s->link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "simad: %s is there and not a link; %s not served\n", s->link.c_str(),
                   entry.peer.key().c_str());
      return nullptr;
    }
    ::unlink(s->link.c_str());
  }
  if (::symlink(s->pty->device().c_str(), s->link.c_str()) != 0) {
    std::fprintf(stderr, "simad: cannot link %s: %s; %s not served\n", s->link.c_str(), std::strerror(errno),
                 entry.peer.key().c_str());
    return nullptr;
  }
  s->peer->configure(peer_settings(entry));
  dirty_ = true;
  std::printf("simad: %s on %s\n", entry.peer.key().c_str(), s->pty->device().c_str());
  std::fflush(stdout);
  return s;
}

void PeerHost::close_serial(Serial& s) {
  // Only the link this peer made: someone may have put another one there.
  if (s.pty != nullptr && link_target(s.link) == s.pty->device()) ::unlink(s.link.c_str());
  std::printf("simad: %s gone\n", s.line.key().c_str());
  std::fflush(stdout);
}

void PeerHost::send(Serial& s, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(s.pty->master(), bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    // A line nobody reads fills up; like a real line it then loses bytes.
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

void PeerHost::serve(Serial& s) {
  std::uint8_t buf[kReadSize];
  ssize_t n = ::read(s.pty->master(), buf, sizeof buf);
  if (n <= 0) return;
  std::string reply;
  s.peer->on_bytes(buf, static_cast<std::size_t>(n), reply);
  send(s, reply);
  dirty_ = true;
}

void PeerHost::turn(const sigset_t* wait_mask) {
  std::vector<pollfd> fds;
  fds.reserve(serial_.size());
  for (auto& s : serial_) fds.push_back({s->pty->master(), POLLIN, 0});
  std::uint64_t wait = SerialPeer::kPollMs;
  if (dirty_) {
    std::uint64_t since = now_ms() - last_record_ms_;
    wait = since >= kRecordMs ? 0 : kRecordMs - since;
  }
  timespec ts{0, static_cast<long>(wait) * 1000000L};
  int ready = ::ppoll(fds.data(), fds.size(), &ts, wait_mask);
  if (ready > 0) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) != 0) serve(*serial_[i]);
    }
  }
  std::uint64_t now = now_ms();
  for (auto& s : serial_) {
    std::string out;
    s->peer->poll(now, out);
    if (!out.empty()) {
      send(*s, out);
      dirty_ = true;
    }
  }
  struct stat st {};
  // A board file that went away keeps the peers as they are.
  if (::stat(path_.c_str(), &st) == 0) {
    long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (st.st_size != file_size_ || mtime != file_mtime_ns_ || st.st_ino != file_inode_) load();
  }
  if (dirty_ && now_ms() - last_record_ms_ >= kRecordMs) record();
}

void PeerHost::record() {
  last_record_ms_ = now_ms();
  dirty_ = false;
  std::vector<StateLine> changed;
  std::vector<std::vector<std::pair<std::string, std::string>>> now(serial_.size());
  for (std::size_t i = 0; i < serial_.size(); ++i) {
    Serial& s = *serial_[i];
    s.peer->outputs(now[i]);
    for (auto& [name, value] : now[i]) {
      bool same = false;
      for (auto& [old_name, old_value] : s.recorded) {
        if (old_name != name) continue;
        same = old_value == value;
        break;
      }
      if (!same) changed.push_back({s.line.key() + " " + name, value});
    }
  }
  if (changed.empty()) return;
  // Outputs count as recorded only once they are in the file; a failed write
  // is tried again on the next turn.
  if (!merge_state_file(path_ + ".state", changed, write_reported_)) {
    dirty_ = true;
    return;
  }
  for (std::size_t i = 0; i < serial_.size(); ++i) serial_[i]->recorded = std::move(now[i]);
}

void PeerHost::stop() {
  if (stopped_) return;
  stopped_ = true;
  record();
  for (auto& s : serial_) close_serial(*s);
  serial_.clear();
}

}  // namespace sim
