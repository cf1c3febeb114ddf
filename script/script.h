#pragma once
// Scenario scripts: a fresh simulated PC in a fresh directory, driven line
// by line (files, programs, keys, ticks) and inspected (screen, attributes,
// cursor, files). Tests and acceptance checks are written as scripts.
#include <string>

namespace script {

struct ScriptOptions {
  std::string dir;    // work here instead of a fresh temporary directory
  bool show = false;  // render the final screen on the terminal
};

// Runs the script at path, printing what it asks for on standard output.
// Returns 0, or non-zero after a message on standard error naming the line
// (a script error) or the machine fault that stopped the run.
int run_script(const std::string& path, const ScriptOptions& options);

}  // namespace script
