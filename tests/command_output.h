#pragma once
// A shell command's standard output and exit status, for tests that run the
// commands as a user would.
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandOutput {
  int code;  // the exit status; -1 when the command did not exit (a signal)
  std::string out;
};

inline CommandOutput run_command(const std::string& command) {
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return {-1, ""};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
