#pragma once
// Running the real programs from tests: run() waits for a program and
// captures its output; Process keeps a daemon running until stopped.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvex::test {

struct Env {
  // Extra variables (NAME, value) on top of the test's own environment.
  std::vector<std::pair<std::string, std::string>> vars;
};

struct RunResult {
  int status = -1;        // exit status 0..255, or 128 + signal
  std::string out;        // standard output
  std::string err;        // standard error
  bool timed_out = false;
};

// Runs argv[0] (a path) with the arguments, feeding `input` on standard input.
RunResult run(const std::vector<std::string>& argv, const std::string& input = "", const Env& env = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A background program; its standard output and error go to files in `dir`
// (name.out, name.err). The destructor stops it (SIGTERM, then SIGKILL).
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& dir, const Env& env = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Sends a signal and waits for the end; returns the status as in RunResult.
  int stop(int signal = 15, std::chrono::milliseconds grace = std::chrono::seconds(5));
  // Waits for the program to end by itself; -1 when it is still running.
  int wait_exit(std::chrono::milliseconds timeout);
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string out_path_, err_path_;
};

// Polls `cond` every 20 ms until it holds or the timeout passes.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace korvex::test
