#pragma once
// What every command does to set up a simulated PC on this Linux host.
#include <functional>
#include <string>
#include <vector>

#include "host/files/posix_files.h"
#include "pc/machine.h"

namespace wiring {

// Makes the system's programs known to DOS's EXEC by name.
void install_programs(pc::Dos& dos);

// Sets the environment every program starts with (COMSPEC names the
// system's command processor; PATH ends with data_dirs()) and lets EXEC run
// Linux programs; before and
// after run around each, e.g. to hand the terminal over and take it back.
void install_host(pc::Dos& dos, host::PosixFiles& files, std::function<void()> before,
                  std::function<void()> after);

// The directory this executable was installed in.
std::string install_dir();

// Where the system's data files (QMVUE.OVL, QUILLM.HLP, MANUAL.EXE) are
// installed: this executable's directory (a build tree), then
// ../lib/quillmere and ../share/quillmere beside it (an installed tree).
std::vector<std::string> data_dirs();

// DOS's data-file search path: $QMDOS_APPEND (colon-separated; set but
// empty turns the search off), else data_dirs().
std::vector<std::string> append_dirs();

// The longest command tail DOS passes to a program.
inline constexpr size_t kMaxTail = 126;

// Whether tail fits in a program's command line; if not, says so on
// standard error (never cut silently: a cut tail loses its switches).
bool tail_fits(const std::string& program, const std::string& tail);

// Runs one program of the system in a fresh machine whose console is the
// host's standard output in line mode; returns its exit code. The machine
// fault message, if any, goes to standard error (exit code 255).
int run_line_mode(const std::string& program, const std::string& tail);

// Runs one program of the system full-screen on this terminal, driven by
// the keyboard and the real clock; returns its exit code (130 when the user
// stopped it at a terminal too small to show it). When the terminal is
// given back, what the program wrote to its console is printed there.
int run_full_screen(const std::string& program, const std::string& tail);

// argv[1..] joined by single spaces: the DOS command tail.
std::string command_tail(int argc, char** argv);

}  // namespace wiring
