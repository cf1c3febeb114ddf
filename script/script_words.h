#pragma once
// The words of a scenario script's lines, checked before anything acts on
// them: every function here either returns something safe to use or
// throws ScriptError saying what is wrong.
#include <string>
#include <vector>

#include "pc/key_press.h"
#include "pc/machine.h"

namespace script {

struct ScriptError {
  std::string message;
};

// A "machine" line: adapter=NAME ems=KB dos=MAJOR.MINOR after the verb.
pc::MachineConfig parse_machine(const std::vector<std::string>& words);

// Splits on blanks, keeping "quoted text" (with \" and \\) as one word that
// starts with the quote.
std::vector<std::string> split_words(const std::string& line);

// Shift+Tab, Ctrl+Left, Alt+N, Ctrl+Alt+C, Alt+LeftShift+C, F1, Enter, ...
pc::KeyPress parse_key(const std::string& word);

// A file name of a script: a DOS name inside the scenario's directory ("\"
// or "/" between directories; no "..", absolute path or drive letter), as a
// host path relative to it.
std::string scenario_path(const std::string& verb, const std::string& name);

}  // namespace script
