#include "host/terminal/host_exec.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "host/terminal/event_loop.h"

extern char** environ;

namespace host {

namespace {
std::atomic<pid_t> g_running{0};
std::atomic<int> g_passed_on{0};
}  // namespace

// Either this sees the program's pid, or run_host_program sees the signal
// once it has stored the pid: a program started just then is not missed.
void signal_host_program(int sig) {
  g_passed_on = sig;
  if (pid_t pid = g_running; sig != 0 && pid > 0) ::kill(pid, sig);
}

int run_host_program(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The program starts with no signal blocked, whatever threads of ours
  // keep blocked for themselves.
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, args.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  if (spawned != 0) return -1;
  g_running = pid;
  if (int sig = g_passed_on; sig != 0) ::kill(pid, sig);
  EventLoop::set_foreground_child(pid);
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      g_running = 0;
      EventLoop::set_foreground_child(0);
      return -1;
    }
    if (!WIFSTOPPED(status)) break;
    // The program stopped for job control and gave the terminal back: we
    // stop with it, as the shell's job, and it goes on when we do.
    struct sigaction dfl {}, ours {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &dfl, &ours);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
    ::kill(pid, SIGCONT);
  }
  g_running = 0;
  EventLoop::set_foreground_child(0);
  if (WIFEXITED(status)) {
    // The shell's own "command not found" is still a program that ran.
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace host
