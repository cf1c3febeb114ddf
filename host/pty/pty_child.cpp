/*
 * Runs a program on a pseudo-terminal and exchanges bytes with it. The constructor builds the
 * argument and environment arrays, forks through forkpty and keeps the master side non-blocking;
 * read() takes output, write() and flush() feed input through a queue the terminal drains as it
 * can. ended() checks for the program's end without blocking, and hang_up() closes the terminal
 * and escalates from SIGHUP to SIGKILL. Once ended_ is set, status_ holds the shell-style status
 * and later calls return it.
 */
#include "host/pty/pty_child.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {
int shell_status(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return 255;
}
}  // namespace

PtyChild::PtyChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, int rows,
                   int cols) {
  if (argv.empty()) throw std::runtime_error("no program to run");
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> vars;
  // An inherited variable is dropped when an extra one sets the same name; the name keeps its '=',
  // so "PATH=" does not match "PATHX=".
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : env) replaced = replaced || x.compare(0, name.size(), name) == 0;
    if (!replaced) vars.push_back(v);
  }
  for (const std::string& x : env) vars.push_back(x);
  std::vector<char*> envp;
  for (const std::string& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);
  struct winsize ws {};
  ws.ws_row = uint16_t(rows);
  ws.ws_col = uint16_t(cols);
  int master = -1;
  // forkpty opens the pseudo-terminal with the given size and makes its other side the child's
  // controlling terminal and standard streams.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  if (pid == 0) {
    // The signals qmdos handles itself are the program's own again.
    for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGWINCH, SIGCHLD, SIGTERM, SIGHUP})
      ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvpe(args[0], args.data(), envp.data());
    const char msg[] = "qmdos: cannot run the program\r\n";
    // Both paths exit with 127, the status a shell gives for a program it cannot run; _exit skips
    // the exit handlers copied from the parent.
    if (::write(STDERR_FILENO, msg, sizeof msg - 1) < 0) _exit(127);
    _exit(127);
  }
  fd_ = master;
  pid_ = pid;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

PtyChild::~PtyChild() {
  if (!ended_) hang_up();
  if (fd_ >= 0) ::close(fd_);
}

ssize_t PtyChild::read(uint8_t* buf, size_t n) {
  if (fd_ < 0) return -1;
  for (;;) {
    ssize_t got = ::read(fd_, buf, n);
    if (got > 0) return got;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // EIO: every process holding the other side has closed it.
    ::close(fd_);
    fd_ = -1;
    return -1;
  }
}

void PtyChild::write(const std::string& bytes) {
  queue_ += bytes;
  flush();
}

void PtyChild::flush() {
  while (!queue_.empty() && fd_ >= 0) {
    ssize_t n = ::write(fd_, queue_.data(), queue_.size());
    if (n > 0) {
      // A partial write leaves the rest at the front of the queue.
      queue_.erase(0, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The terminal takes no more now; the rest waits for a later flush().
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    queue_.clear();  // the program is gone; nobody reads this any more
  }
}

bool PtyChild::ended() {
  if (ended_) return true;
  int wstatus = 0;
  pid_t r = ::waitpid(pid_, &wstatus, WNOHANG);
  if (r == pid_ && (WIFEXITED(wstatus) || WIFSIGNALED(wstatus))) {
    ended_ = true;
    status_ = shell_status(wstatus);
  } else if (r < 0 && errno == ECHILD) {
    ended_ = true;
    status_ = 255;
  }
  return ended_;
}

int PtyChild::hang_up() {
  if (ended_) return status_;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Closing the terminal sends the session a hangup; a program that
  // ignores it is not waited for forever.
  ::kill(pid_, SIGHUP);
  // Up to 100 checks 10 ms apart, about one second, before SIGKILL.
  for (int i = 0; i < 100 && !ended(); ++i) ::usleep(10000);
  if (!ended()) {
    ::kill(pid_, SIGKILL);
    int wstatus = 0;
    while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    status_ = shell_status(wstatus);
  }
  return status_;
}

std::string PtyChild::foreground_directory() const {
  if (fd_ < 0) return {};
  pid_t pgrp = ::tcgetpgrp(fd_);
  // Without a foreground process group the program's own pid is used.
  if (pgrp <= 0) pgrp = pid_;
  char link[64];
  // A process group's id is its leader's pid, whose /proc cwd link names the directory.
  std::snprintf(link, sizeof link, "/proc/%d/cwd", int(pgrp));
  char buf[4096];
  ssize_t n = ::readlink(link, buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

}  // namespace host
