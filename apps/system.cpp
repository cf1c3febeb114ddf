#include "apps/system.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "apps/key_test.h"
#include "builder/build_run.h"
#include "host/event_loop.h"
#include "host/line_console.h"
#include "host/posix_files.h"
#include "pc/dos.h"

namespace apps {

void install_programs(pc::Dos& dos) {
  dos.add_program("QMBUILD", [] { return std::make_unique<builder::BuildProgram>(); });
  dos.add_program("QMKEYS", [] { return std::make_unique<KeyTestProgram>(); });
}

std::string install_dir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
}

std::vector<std::string> append_dirs() {
  if (const char* v = std::getenv("QMDOS_APPEND")) return host::PosixFiles::split_path_list(v);
  return {install_dir()};
}

std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

int run_line_mode(const std::string& program, const std::string& tail) {
  auto machine = std::make_unique<pc::Machine>();
  host::PosixFiles files(append_dirs());
  host::LineConsole console(STDOUT_FILENO);
  machine->dos().set_files(&files);
  machine->set_console(&console);
  install_programs(machine->dos());
  int rc = 0;
  try {
    uint16_t err = 0;
    rc = machine->dos().run(program, tail, &err);
    if (rc < 0) {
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
    host::EventLoop loop(STDIN_FILENO, STDOUT_FILENO);
    machine->set_driver(&loop);
    try {
      uint16_t err = 0;
      rc = machine->dos().run(program, tail, &err);
      if (rc < 0) failure = program + ": cannot start (DOS error " + std::to_string(err) + ")";
    } catch (const pc::MachineFault& f) {
      failure = f.what();
    }
    machine->set_driver(nullptr);
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 255;
  }
  return rc;
}

}  // namespace apps
