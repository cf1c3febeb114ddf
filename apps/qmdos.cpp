// qmdos: the simulated PC on this terminal.
//   qmdos --script FILE [--dir DIR] [--show]   run a scenario script
//   qmdos --run PROGRAM [TAIL...]              run a program of the system
//                                              full-screen on the terminal
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "apps/gnu_options.h"
#include "apps/script.h"
#include "apps/system.h"

namespace {
int usage() {
  std::fprintf(stderr,
               "usage: qmdos --script FILE [--dir DIR] [--show]\n"
               "       qmdos --run PROGRAM [ARGS...]\n");
  return 2;
}

const char kHelp[] =
    "Usage: qmdos --script FILE [--dir DIR] [--show]\n"
    "       qmdos --run PROGRAM [ARGS...]\n"
    "The simulated PC that the Quillmere programs run on.\n"
    "\n"
    "  --script FILE  run a scenario script in a fresh machine and a fresh\n"
    "                 temporary directory (or DIR), printing what it asks to see\n"
    "  --show         with --script: also show the screen on the terminal\n"
    "  --run PROGRAM  run a program of the system (QMBUILD, QMKEYS, ...) full-screen\n"
    "                 on this terminal (80 x 25 at least) with ARGS as its tail\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: the program's or the script's exit code; 2 wrong arguments;\n"
    "255 the simulated PC stopped (a machine fault is named on standard error).\n"
    "\n"
    "Data files are looked for in the current directory, then in the directories\n"
    "of QMDOS_APPEND (colon-separated; empty: nowhere), by default this program's\n"
    "directory and ../share/quillmere beside it.\n";

int run(int argc, char** argv) {
  if (int rc = apps::gnu_options(argc, argv, "qmdos", kHelp); rc >= 0) return rc;
  if (argc >= 3 && std::strcmp(argv[1], "--script") == 0) {
    apps::ScriptOptions options;
    for (int i = 3; i < argc; ++i) {
      if (std::strcmp(argv[i], "--show") == 0) options.show = true;
      else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) options.dir = argv[++i];
      else return usage();
    }
    return apps::run_script(argv[2], options);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--run") == 0) {
    std::string tail;
    for (int i = 3; i < argc; ++i) tail += std::string(" ") + argv[i];
    return apps::run_full_screen(argv[2], tail);
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmdos: %s\n", e.what());
    return 2;
  }
}
