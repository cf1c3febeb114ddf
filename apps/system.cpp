/*
 * Wires a simulated PC's DOS to the Linux host and runs one program in it, either line by line on
 * standard output or full-screen through an event loop. Both run paths build a Machine, give DOS
 * host files over the append directories, register the built-in programs and install host
 * execution. Host execution maps DOS's command processor to the user's shell and runs other
 * programs as Linux processes. A failure to start or a machine fault becomes exit 255 with a
 * message on standard error.
 */
#include "apps/system.h"

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "apps/key_test.h"
#include "builder/build_run.h"
#include "host/event_loop.h"
#include "host/host_exec.h"
#include "host/line_console.h"
#include "host/posix_files.h"
#include "pc/dos.h"
#include "progs/progs.h"

namespace apps {

std::string host_shell() {
  const char* sh = std::getenv("SHELL");
  // SHELL is used only when it is an absolute path; otherwise /bin/sh.
  return sh != nullptr && *sh == '/' ? sh : "/bin/sh";
}

void install_host(pc::Dos& dos, host::PosixFiles& files, std::function<void()> before,
                  std::function<void()> after) {
  // The command processor is the user's Linux shell, reached through C:.
  std::string shell = host_shell();
  // Each path carries the C: prefix because Linux paths reach DOS through drive C:.
  dos.set_environment({"COMSPEC=C:" + shell, "PATH=C:/usr/local/bin;C:/usr/bin;C:/bin", "PROMPT=$P$G"});
  dos.set_host_exec([&files, shell, before, after](const std::string& path, const std::string& tail) {
    // COMMAND (as DOS programs name the command processor) is the shell too.
    std::string host_path = shell;
    if (pc::Dos::program_name(path) != "COMMAND") {
      pc::FileError e;
      host_path = files.resolve(path, true, e);
      // A path that cannot be resolved to a host file makes the run fail with -1.
      if (!e.ok()) return -1;
    }
    std::vector<std::string> argv;
    if (host_path == shell) {
      argv = host::shell_arguments(host_path, tail);
    } else {
      argv.push_back(host_path);
      size_t i = 0;
      // The tail is split on spaces and tabs with no quoting: " a  b" gives argv {path, "a", "b"}.
      while (i < tail.size()) {
        size_t b = tail.find_first_not_of(" \t", i);
        if (b == std::string::npos) break;
        size_t end = tail.find_first_of(" \t", b);
        argv.push_back(tail.substr(b, end == std::string::npos ? std::string::npos : end - b));
        i = end == std::string::npos ? tail.size() : end;
      }
    }
    // before and after run around the host program, for example to hand the terminal over and take
    // it back.
    if (before) before();
    int rc = host::run_host_program(host_path, argv);
    if (after) after();
    return rc;
  });
}

void install_programs(pc::Dos& dos) {
  dos.add_program("QMBUILD", [] { return std::make_unique<builder::BuildProgram>(); });
  dos.add_program("QMKEYS", [] { return std::make_unique<KeyTestProgram>(); });
  progs::install(dos);
}

std::string install_dir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  size_t cut = path.find_last_of('/');
  // A program in the root gives cut 0, so "/qm" yields "/"; a path with no slash yields ".".
  return cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
}

std::vector<std::string> append_dirs() {
  // QMDOS_APPEND, when set, replaces the install directory as the list of directories.
  if (const char* v = std::getenv("QMDOS_APPEND")) return host::PosixFiles::split_path_list(v);
  return {install_dir()};
}

std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    // Arguments are joined with single spaces, so an argument that contains a space cannot be told
    // apart from two.
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

int run_line_mode(const std::string& program, const std::string& tail) {
  // Output piped into something that stops reading (| head) must not kill
  // a run halfway through writing its files.
  std::signal(SIGPIPE, SIG_IGN);
  auto machine = std::make_unique<pc::Machine>();
  host::PosixFiles files(append_dirs());
  host::LineConsole console(STDOUT_FILENO);
  machine->dos().set_files(&files);
  machine->set_console(&console);
  install_programs(machine->dos());
  install_host(machine->dos(), files, nullptr, nullptr);
  int rc = 0;
  try {
    uint16_t err = 0;
    // A negative rc means the program never started, and err then holds the DOS error.
    rc = machine->dos().run(program, tail, &err);
    if (rc < 0) {
      // On every path the console is finished before anything is written to standard error or the
      // run returns.
      console.finish();
      std::fprintf(stderr, "%s: cannot start (DOS error %u)\n", program.c_str(), err);
      return 255;
    }
  } catch (const pc::MachineFault& f) {
    console.finish();
    std::fprintf(stderr, "%s\n", f.what());
    return 255;
  }
  console.finish();
  return rc;
}

int run_full_screen(const std::string& program, const std::string& tail) {
  auto machine = std::make_unique<pc::Machine>();
  host::PosixFiles files(append_dirs());
  machine->dos().set_files(&files);
  install_programs(machine->dos());
  int rc = 0;
  std::string failure;
  {
    // Any failure is kept and printed only after this scope ends and the loop is gone.
    host::EventLoop loop(STDIN_FILENO, STDOUT_FILENO);
    // A Linux program run from here gets the terminal as the user left it.
    install_host(machine->dos(), files, [&] { loop.suspend(); }, [&] { loop.resume(); });
    machine->set_driver(&loop);
    try {
      uint16_t err = 0;
      rc = machine->dos().run(program, tail, &err);
      if (rc < 0) failure = program + ": cannot start (DOS error " + std::to_string(err) + ")";
    } catch (const pc::MachineFault& f) {
      failure = f.what();
    }
    // The machine's driver is cleared before the loop it points to is destroyed.
    machine->set_driver(nullptr);
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 255;
  }
  return rc;
}

}  // namespace apps
