/*
 * Child processes for tests: run forks, feeds stdin through a pipe and collects stdout and stderr
 * until both close or a deadline passes, then reaps the child. Process starts a long-running
 * program in its own process group with output redirected to files in a directory, and these are
 * reread on demand. It records the exit status once reaped and stops the whole group on
 * destruction. eventually is the shared polling loop that tests and Process::wait_exit use to wait
 * for a condition.
 */
#include "tests/lib/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/lib/root.h"

namespace korvex::test {
namespace {

// A normal exit gives its code (255 for an exit of 255), a signal gives 128 plus its number (137
// for SIGKILL), and anything else gives -1.
int decode(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

// This runs only in the forked child: the variables are set with overwrite, execvp searches PATH
// (needed for "python3"), and a failed exec ends the child with 127.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const Env& env) {
  for (const auto& [k, v] : env.vars) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const std::string& input, const Env& env,
              std::chrono::milliseconds timeout) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Every pipe end is closed after the dup2 calls so that the parent sees EOF on stdout and
    // stderr once the child and its descendants exit.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    exec_child(argv, env);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Ignoring SIGPIPE makes a write to a child that has gone return an error instead of killing the
  // test process.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  // Empty input closes stdin at once so the child reads EOF immediately.
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  // The read ends are non-blocking so a read after poll never stalls the loop.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  RunResult r;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Past the deadline, the child is killed and the loop left; the waitpid below still reaps it,
    // giving status 137.
    if (left.count() <= 0) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out[0], POLLIN, 0};
    if (err_open) fds[n++] = {err[0], POLLIN, 0};
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    // Waits at most 100 ms so the deadline is rechecked regularly.
    poll(fds, n, static_cast<int>(std::min<long>(left.count(), 100)));
    char buf[4096];
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        ssize_t w = write(in[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A write error or complete input closes stdin so the child sees EOF.
        if (w < 0 || written == input.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      // EOF or a hard error marks that stream closed, while EAGAIN and EINTR only retry on the
      // next pass.
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (fds[i].fd == out[0] ? r.out : r.err).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        (fds[i].fd == out[0] ? out_open : err_open) = false;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int ws = 0;
  // Blocks until the child exits, then decodes its status.
  waitpid(pid, &ws, 0);
  r.status = decode(ws);
  return r;
}

Process::Process(const std::vector<std::string>& argv, const std::string& dir, const Env& env) {
  // Output goes to files named after the program's base name, for example dir/panad.out for
  // bin("panad").
  std::string name = argv[0].substr(argv[0].find_last_of('/') + 1);
  out_path_ = dir + "/" + name + ".out";
  err_path_ = dir + "/" + name + ".err";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Its own process group lets stop signal the child together with anything it starts.
    setpgid(0, 0);
    int o = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stdin is /dev/null so the daemon never waits for input.
    int n = open("/dev/null", O_RDONLY);
    dup2(n, 0);
    dup2(o, 1);
    dup2(e, 2);
    exec_child(argv, env);
  }
}

Process::~Process() {
  // A negative status means the child has not been reaped yet, so it is stopped here with a 3
  // second grace.
  if (status_ < 0) stop(SIGTERM, std::chrono::seconds(3));
}

bool Process::running() {
  if (status_ >= 0) return false;
  int ws = 0;
  // A non-blocking reap caches the status, and every later call returns false without asking the
  // system again.
  if (waitpid(pid_, &ws, WNOHANG) == pid_) {
    status_ = decode(ws);
    return false;
  }
  return true;
}

int Process::wait_exit(std::chrono::milliseconds timeout) {
  // Returns the cached status, still negative if the child has not ended within the timeout.
  eventually([&] { return !running(); }, timeout);
  return status_;
}

int Process::stop(int sig, std::chrono::milliseconds grace) {
  if (!running()) return status_;
  // Signals the group and then the child itself.
  kill(-pid_, sig);
  kill(pid_, sig);
  // If the grace runs out, SIGKILL follows and a blocking wait reaps the child.
  if (wait_exit(grace) < 0) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int ws = 0;
    waitpid(pid_, &ws, 0);
    status_ = decode(ws);
  }
  return status_;
}

std::string Process::out() const { return slurp(out_path_); }
std::string Process::err() const { return slurp(err_path_); }

// The condition is checked before the deadline, so it runs at least once even with a zero timeout,
// and then every 20 ms.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace korvex::test
