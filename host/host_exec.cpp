#include "host/host_exec.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <csignal>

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
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      g_running = 0;
      return -1;
    }
  }
  g_running = 0;
  if (WIFEXITED(status)) {
    // The shell's own "command not found" is still a program that ran.
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace host
