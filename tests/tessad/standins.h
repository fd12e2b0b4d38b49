#pragma once
// Recording stand-ins for the outside tools the daemon runs through the
// shell (sendmail, makemime, php, ifconfig, zentel, panpost, ...). Each is a
// small script that appends its arguments to <root>/calls/<name>, one per
// line, and closes the call with a line "--end--".
#include <string>
#include <vector>

#include "tests/lib/root.h"

namespace tessad::test {

using Call = std::vector<std::string>;

class StandIns {
 public:
  // Puts <root>/bin first on PATH while it lives.
  explicit StandIns(const korvex::test::TempRoot& root);
  ~StandIns();
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  // A tool on PATH; `body` runs after the arguments are recorded.
  void add(const std::string& name, const std::string& body = "");
  // A tool at an absolute path under the root (e.g. "/usr/sbin/panpost").
  void add_at(const std::string& absolute, const std::string& name, const std::string& body = "");
  // The mail tools: sendmail copies its input to <root>/calls/sendmail.in and
  // writes <root>/etc/sendmail.err (when present) to its error output;
  // makemime prints the subject header and the file; php decodes the Base64
  // of its base64_decode("...") call; ifconfig prints <root>/etc/ifconfig.out.
  void add_mail_tools();

  std::vector<Call> calls(const std::string& name) const;

 private:
  const korvex::test::TempRoot& root_;
  std::string old_path_;
};

}  // namespace tessad::test
