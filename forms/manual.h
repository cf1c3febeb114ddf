#pragma once
// "View Manual": the manual program run through the command processor.
#include <string>

#include "forms/context.h"

namespace forms {

inline constexpr const char* kManualCommand = "MANUAL /NOMENU /PAGE:";

// The command tail handed to the command processor: a length byte (the
// command's length + 4), " /C ", the command and a carriage return.
std::string manual_tail(const std::string& command);

// Makes command name the product manual in the installation's data
// directories; false when it is in none of them.
bool manual_command(pc::Machine& m, std::string& command);

// EXECs the program named by COMSPEC with "/C" and the manual command, the
// program's own environment and the two FCBs parsed from the tail. Returns
// the DOS error (0 when it ran); -1 when COMSPEC is unset or unusable.
int run_manual(Context& c);

}  // namespace forms
