// qmdos: the simulated PC on this terminal.
//   qmdos --script FILE [--dir DIR] [--show]   run a scenario script
//   qmdos --run PROGRAM [TAIL...]              run a program of the system
//                                              full-screen on the terminal
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "qmdos/bridge.h"
#include "apps/gnu_options.h"
#include "apps/resident_document.h"
#include "script/script.h"
#include "script/script_words.h"
#include "wiring/system.h"

namespace {
// Every argument error ends here with exit code 2.
int usage() {
  std::fprintf(stderr,
               "usage: qmdos [--adapter NAME] [--] [COMMAND [ARGS...]]\n"
               "       qmdos --script FILE [--dir DIR] [--show]\n"
               "       qmdos --run PROGRAM [ARGS...]\n");
  return 2;
}

const char kHelp[] =
    "Usage: qmdos [--adapter NAME] [--] [COMMAND [ARGS...]]\n"
    "       qmdos --script FILE [--dir DIR] [--show]\n"
    "       qmdos --run PROGRAM [ARGS...]\n"
    "The simulated PC that the Quillmere programs run on.\n"
    "\n"
    "  COMMAND        run a Linux program (default: $SHELL) as the PC's foreground\n"
    "                 program on an 80 x 25 screen, so that the resident utilities\n"
    "                 (qmcaptur, qmtints) can pop up over it; qmdos ends with the\n"
    "                 program's exit status\n"
    "  --adapter NAME the PC's display adapter (vga, cga, mda, hercules, ...); on a\n"
    "                 monochrome one the screen shows attributes, not colours\n"
    "  --script FILE  run a scenario script in a fresh machine and a fresh\n"
    "                 temporary directory (or DIR), printing what it asks to see\n"
    "  --show         with --script: also show the screen on the terminal\n"
    "  --run PROGRAM  run a program of the system (QMBUILD, QMKEYS, ...) full-screen\n"
    "                 on this terminal (80 x 25 at least) with ARGS as its tail\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: the program's or the script's exit code; 128 + N when signal N\n"
    "ended qmdos; 127 COMMAND not found, 126 not runnable; 1 standard input is\n"
    "not a terminal; 2 wrong arguments; 255 the simulated PC stopped (a machine\n"
    "fault is named on standard error).\n"
    "\n"
    "Data files are looked for in the current directory, then in the directories\n"
    "of QMDOS_APPEND (colon-separated; empty: nowhere), by default this program's\n"
    "directory, then ../lib/quillmere and ../share/quillmere beside it.\n";

int run(int argc, char** argv) {
  // A lone "-h" is rewritten to "--help" so that gnu_options handles both spellings the same way.
  if (argc == 2 && std::strcmp(argv[1], "-h") == 0) argv[1] = const_cast<char*>("--help");
  if (int rc = apps::gnu_options(argc, argv, "qmdos", kHelp); rc >= 0) return rc;
  if (argc >= 3 && std::strcmp(argv[1], "--script") == 0) {
    script::ScriptOptions options;
    // Options follow the script file in argv[2]; an unknown word, or --dir without a value, is a
    // usage error.
    for (int i = 3; i < argc; ++i) {
      if (std::strcmp(argv[i], "--show") == 0) options.show = true;
      else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) options.dir = argv[++i];
      else return usage();
    }
    return script::run_script(argv[2], options);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--run") == 0) {
    std::string tail;
    // Each argument gets a leading blank: "--run QMBUILD A /B" gives the tail " A /B".
    for (int i = 3; i < argc; ++i) tail += std::string(" ") + argv[i];
    return wiring::run_full_screen(argv[2], tail);
  }
  qmdos::BridgeOptions options;
  std::vector<std::string> machine{"machine"};
  int i = 1;
  // Options are read until "--" or the first word that does not start with "--", which begins the
  // command; a word with a single dash starts the command too.
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(argv[i], "--adapter") == 0 && i + 1 < argc) {
      // Each --adapter becomes an "adapter=NAME" word for parse_machine.
      machine.push_back(std::string("adapter=") + argv[++i]);
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return usage();
    } else {
      break;
    }
  }
  // Everything left is the Linux command and its arguments; the list is empty when no command is
  // given.
  for (; i < argc; ++i) options.argv.push_back(argv[i]);
  pc::MachineConfig config;
  try {
    // A bad adapter name arrives as a ScriptError and exits with 2.
    config = script::parse_machine(machine);
  } catch (const script::ScriptError& e) {
    std::fprintf(stderr, "qmdos: %s\n", e.message.c_str());
    return 2;
  }
  apps::ResidentDocuments documents;
  // documents must stay alive while run_bridge runs, since it serves the resident utilities during
  // the session.
  documents.serve_in(options);
  return qmdos::run_bridge(options, config);
}

}  // namespace

int main(int argc, char** argv) {
  // Any other exception escaping run is reported and exits with 2.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmdos: %s\n", e.what());
    return 2;
  }
}
