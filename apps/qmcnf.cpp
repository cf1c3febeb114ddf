// qmcnf: writes a settings file (as the builder's form would save it) from a
// readable "Field = value" text, so that settings can be kept in version
// control as text.  Usage: qmcnf SOURCE.txt OUTPUT.CNF
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "builder/settings.h"
#include "builder/settings_text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qmcnf SOURCE.txt OUTPUT.CNF\n");
    return 2;
  }
  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(argv[1], ec)) in.open(argv[1]);
  if (!in.is_open() || !in) {
    std::fprintf(stderr, "qmcnf: cannot read %s\n", argv[1]);
    return 1;
  }
  builder::Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  std::string error;
  if (!builder::read_settings_text(in, s, error) || in.bad()) {
    if (error.empty()) error = "cannot be read";
    std::fprintf(stderr, "qmcnf: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(s.bytes, 1, sizeof s.bytes, out) != sizeof s.bytes ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "qmcnf: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
