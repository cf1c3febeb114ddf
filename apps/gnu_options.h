#pragma once
// "--help" and "--version" as Linux users expect them, for commands whose
// other arguments keep their DOS meaning: only a first argument spelled
// exactly so counts, and then it must stand alone.
#include <cstdio>
#include <cstring>

#ifndef QM_VERSION
#define QM_VERSION "unknown"
#endif

namespace apps {

// Returns the exit code when argv asked for help or the version (which is
// then printed to standard output), or -1 when the command should go on.
inline int gnu_options(int argc, char** argv, const char* command, const char* help) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (Quillmere) %s\n", command, QM_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return -1;
}

}  // namespace apps
