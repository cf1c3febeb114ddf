#pragma once
// COMMAND: the command processor that COMSPEC names on the simulated PC.
// "COMMAND /C NAME ARGS" finds NAME as DOS's command processor does (the
// system's own programs first, like internal commands; then the current
// directory and each directory of PATH, trying NAME.COM, NAME.EXE and
// NAME.BAT in each) and runs it, ending with its exit code. It prints nothing when
// the program is missing, so a full-screen caller's screen stays intact.
#include <string>
#include <vector>

#include "pc/program.h"

namespace progs {

// Exit code when the command could not be found or run.
inline constexpr int kCommandFailed = 1;

// The parts of "NAME ARGS": the program and its tail (leading blank kept,
// as DOS passes tails).
struct CommandWords {
  std::string name;
  std::string tail;
};
CommandWords split_command(const std::string& line);

// Where a program of that name may be, in search order. A name with a path
// is looked for there only; one with an extension only with that extension.
std::vector<std::string> candidate_paths(const std::string& name, const std::string& path_var);

class CommandProgram : public pc::Program {
 public:
  const char* name() const override { return "COMMAND"; }
  uint32_t image_bytes() const override { return 8192; }
  int main(pc::Machine& m, const pc::Process& p) override;
};

}  // namespace progs
