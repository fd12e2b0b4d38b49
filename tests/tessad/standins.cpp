/*
 * Writes recording shell scripts under the root. Each script appends its arguments, one per line,
 * and a closing "--end--" to <root>/calls/<name>, then runs its body with R set to the root. The
 * constructor puts <root>/bin first on PATH and the destructor restores it. calls() splits the
 * record back into one argument list per call.
 */
#include "tests/tessad/standins.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace tessad::test {

StandIns::StandIns(const korvex::test::TempRoot& root) : root_(root) {
  const char* p = std::getenv("PATH");
  // An unset PATH falls back to a plain system path. Writing .keep creates the calls directory
  // before any script appends to it.
  old_path_ = p ? p : "/usr/bin:/bin";
  root_.write("/calls/.keep", "");
  setenv("PATH", (root_.path("/bin") + ":" + old_path_).c_str(), 1);
}

StandIns::~StandIns() { setenv("PATH", old_path_.c_str(), 1); }

void StandIns::add_at(const std::string& absolute, const std::string& name, const std::string& body) {
  std::string script = "#!/bin/sh\nR='" + root_.dir() + "'\n" +
                       "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --end--; } >>\"$R/calls/" + name +
                       "\"\n" + body + "\n";
  std::string path = root_.path(absolute);
  ::unlink(path.c_str());  // the root links the built programs; replace, not write through
  root_.write(absolute, script);
  ::chmod(path.c_str(), 0755);
}

void StandIns::add(const std::string& name, const std::string& body) { add_at("/bin/" + name, name, body); }

void StandIns::add_mail_tools() {
  add("sendmail",
      "cat >>\"$R/calls/sendmail.in\"\n[ -f \"$R/etc/sendmail.err\" ] && cat \"$R/etc/sendmail.err\" >&2\nexit 0");
  add("makemime", "printf '%s\\n\\n' \"$2\"\ncat \"$3\"");
  // Extracts the text inside base64_decode("...") from the second argument and decodes it.
  add("php", "printf '%s' \"$2\" | sed -n 's/.*base64_decode(\"\\(.*\\)\");.*/\\1/p' | base64 -d");
  add("ifconfig", "cat \"$R/etc/ifconfig.out\" 2>/dev/null\nexit 0");
}

std::vector<Call> StandIns::calls(const std::string& name) const {
  std::vector<Call> out;
  std::istringstream in(root_.read("/calls/" + name));
  std::string line;
  Call cur;
  while (std::getline(in, line)) {
    if (line == "--end--") {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(line);
    }
  }
  return out;
}

}  // namespace tessad::test
