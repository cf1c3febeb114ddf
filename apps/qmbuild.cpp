// qmbuild: the builder. Its arguments are the DOS command tail; a batch
// run ("/B") writes its messages as lines, the form takes over the terminal.
#include <unistd.h>

#include <cstdio>

#include "apps/gnu_options.h"
#include "wiring/system.h"
#include "qmbuild/build_run.h"

namespace {
// The text printed for --help; its exit codes are the values returned by the line-mode and
// full-screen runs.
const char kHelp[] =
    "Usage: qmbuild [SETTINGS-FILE] [/B] [/CP437]\n"
    "       qmbuild TEXT [/B] [/CP437]\n"
    "Turns a text file into a document program: the viewer stub QMVUE.OVL\n"
    "followed by the text's pages, made as SETTINGS-FILE (default QUILLM.CNF) says.\n"
    "\n"
    "Without /B the builder shows its form on the terminal (80 x 25 at least):\n"
    "edit the settings, F10 makes the document program, F1 shows help, Esc quits.\n"
    "With /B (a batch run) it makes the document program from the settings file\n"
    "without asking and writes its messages to standard output; each failure is\n"
    "also named, with its reason, on standard error.\n"
    "\n"
    "A file named that is not a settings file is a TEXT: qmbuild story.txt builds\n"
    "STORY.EXE here, with the other settings from QUILLM.CNF when it exists. A\n"
    "settings file is one that does not exist yet, is empty, starts with the\n"
    "record mark (bytes EE FF) or has a zero byte among its first 388 bytes.\n"
    "\n"
    "Texts may end their lines with CR LF, LF or CR. A text that is valid UTF-8\n"
    "is converted to code page 437; /CP437 takes it as code page 437 as it is.\n"
    "\n"
    "The arguments are a DOS command tail: /B and /CP437 may stand anywhere\n"
    "(qmbuild /B, qmbuild manual.cnf /b, qmbuild OTHER.CNF/B) but must end the\n"
    "tail or be followed by a blank or another /; a /B followed by anything else\n"
    "is part of a name (qmbuild ./build/x.cnf /b). The name's base is upper-cased\n"
    "as DOS would. The tail holds at most 126 characters; a longer one is\n"
    "refused, never cut.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    the document program was made, or the form was left with Esc\n"
    "  1    QMVUE.OVL was not found\n"
    "  2    the document program could not be created\n"
    "  3    a file error while reading the text or writing the pages\n"
    "  4    a batch run without a usable settings file (or text)\n"
    "  129  the terminal went away while the form was up\n"
    "  130  stopped with Ctrl+C at a terminal too small for the form\n"
    "  255  the form needs a terminal, or the simulated PC stopped\n"
    "\n"
    "Data files (QMVUE.OVL, QUILLM.HLP) are looked for in the current directory,\n"
    "then in the directories of QMDOS_APPEND (colon-separated; empty: nowhere),\n"
    "by default this program's directory, then ../lib/quillmere and\n"
    "../share/quillmere beside it.\n"
    "New files are made in the current directory; the document program and the\n"
    "settings file are replaced whole, never left half written.\n";
}  // namespace

int main(int argc, char** argv) {
  // gnu_options acts only on a single argument, so "--help" with anything after it becomes part of
  // the DOS tail.
  if (int rc = apps::gnu_options(argc, argv, "qmbuild", kHelp); rc >= 0) return rc;
  // The arguments are joined into one DOS command tail, which is what both parse_command_line and
  // the simulated runs read.
  const std::string tail = wiring::command_tail(argc, argv);
  // A batch run is decided from the parsed tail before any terminal check, so /B works with
  // redirected input and output.
  if (qmbuild::parse_command_line(tail).batch) return wiring::run_line_mode("QMBUILD", tail);
  // The form needs both standard input and standard output to be terminals; either one redirected
  // ends with 255, as the help text lists.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "qmbuild: the form needs a terminal; for a run without it add /B\n"
                 "  (qmbuild /B, or qmbuild SETTINGS.CNF /B)\n");
    return 255;
  }
  return wiring::run_full_screen("QMBUILD", tail);
}
