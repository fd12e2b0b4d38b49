#pragma once
// simad's work, apart from its main: the serial and network peers of one
// board file, served from one poll loop.
//
// Each serial peer gets a pseudo-terminal whose slave device is linked at the
// peer's device path under the root (korvex::rooted), replacing a link that
// is there but never a file or directory. The board file is looked at again
// every turn (at most every SerialPeer::kPollMs when nothing happens); peers
// whose lines changed take their new settings, peers that are gone lose
// their link, new ones are served. What the peers report as outputs is merged
// into "<board file>.state" (sim/board_state.h), at most every 20 ms.
#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/board_file.h"
#include "sim/peer.h"
#include "sim/pty.h"

namespace sim {

class PeerHost {
 public:
  explicit PeerHost(std::string board_path);
  ~PeerHost();  // stop()
  PeerHost(const PeerHost&) = delete;
  PeerHost& operator=(const PeerHost&) = delete;

  // Reads the board file and serves its peers; false when it cannot be read.
  bool start();
  // Waits for bytes on any line (signals in `wait_mask` may interrupt the
  // wait), serves them, polls the peers, re-reads a changed board file and
  // records changed outputs.
  void turn(const sigset_t* wait_mask);
  // Records the last outputs and removes the links.
  void stop();

  std::size_t serial_peers() const { return serial_.size(); }

 private:
  struct Serial {
    PeerLine line;
    std::unique_ptr<SerialPeer> peer;
    std::unique_ptr<Pty> pty;
    std::string link;  // the rooted device path
    std::vector<std::pair<std::string, std::string>> recorded;
  };

  bool load();
  void apply(const BoardText& text);
  std::unique_ptr<Serial> open_serial(const PeerEntry& entry);
  void close_serial(Serial& s);
  void serve(Serial& s);
  void send(Serial& s, const std::string& bytes);
  void record();

  std::string path_;
  std::vector<std::unique_ptr<Serial>> serial_;
  long long file_size_ = -1;
  long long file_mtime_ns_ = -1;
  unsigned long long file_inode_ = 0;
  std::uint64_t last_record_ms_ = 0;
  bool dirty_ = false;
  bool write_reported_ = false;
  bool stopped_ = false;
};

}  // namespace sim
