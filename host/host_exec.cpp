#include "host/host_exec.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "host/event_loop.h"

extern char** environ;

namespace host {

int run_host_program(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), environ) != 0) return -1;
  EventLoop::set_foreground_child(pid);
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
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
  EventLoop::set_foreground_child(0);
  if (WIFEXITED(status)) {
    // The shell's own "command not found" is still a program that ran.
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace host
