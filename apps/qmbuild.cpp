// qmbuild: the builder. Its arguments are the DOS command tail; a batch
// run ("/B") writes its messages as lines, the form takes over the terminal.
#include <unistd.h>

#include <cstdio>

#include "apps/system.h"
#include "builder/build_run.h"

int main(int argc, char** argv) {
  const std::string tail = apps::command_tail(argc, argv);
  if (builder::parse_command_line(tail).batch) return apps::run_line_mode("QMBUILD", tail);
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "qmbuild: the form needs a terminal; for a run without it add /B\n"
                 "  (qmbuild /B, or qmbuild SETTINGS.CNF /B)\n");
    return 255;
  }
  return apps::run_full_screen("QMBUILD", tail);
}
