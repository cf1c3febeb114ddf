// qmdos: the simulated PC on this terminal.
//   qmdos --script FILE [--dir DIR] [--show]   run a scenario script
//   qmdos --run PROGRAM [TAIL...]              run a program of the system
//                                              full-screen on the terminal
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "apps/script.h"
#include "apps/system.h"

namespace {
int usage() {
  std::fprintf(stderr,
               "usage: qmdos --script FILE [--dir DIR] [--show]\n"
               "       qmdos --run PROGRAM [ARGS...]\n");
  return 2;
}

int run(int argc, char** argv) {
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
