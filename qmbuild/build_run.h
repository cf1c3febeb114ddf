#pragma once
// QMBUILD: the builder's run from start to exit code, over the page engine
// (builder/) and the form (forms/).
#include <cstdint>
#include <string>

#include "pc/program.h"

namespace qmbuild {

inline constexpr const char* kDefaultSettingsFile = "QUILLM.CNF";
inline constexpr const char* kStubFile = "QMVUE.OVL";

// Exit codes.
enum ExitCode : uint8_t {
  kExitOk = 0,
  kExitNoStub = 1,
  kExitCreateFailed = 2,
  kExitFileError = 3,
  kExitNoSettings = 4,
  kExitNoForm = 255,  // interactive run with no keyboard to read
};

struct CommandLine {
  std::string settings_file;  // or the text to build, when it is one
  bool named = false;         // a name was given (not the default)
  bool batch = false;
  bool cp437 = false;  // /CP437: texts are code page 437 even when valid UTF-8
};

// The DOS command tail as the builder reads it: the first "/B" and the first
// "/CP437" (in any case) that end the tail or are followed by a blank or "/"
// are switches; the rest, trimmed, names the settings file, with its base
// name upper-cased as DOS would and its directories as typed.
CommandLine parse_command_line(std::string tail);

// The document program's name from ExeFileName as typed: the last path
// component cut before its first ".", upper-cased, ".EXE" appended, the
// directories as typed; and that last component alone.
struct ExeNames {
  std::string exe_file_name;  // at most 35 characters
  std::string exe_base_name;  // at most 12 characters
};
ExeNames derive_exe_names(const std::string& typed);

// The number printed after "ERROR:" for a DOS error code.
int error_number(uint16_t dos_error);

class BuildProgram : public pc::Program {
 public:
  const char* name() const override { return "QMBUILD"; }
  uint32_t image_bytes() const override;
  int main(pc::Machine& m, const pc::Process& p) override;
};

}  // namespace qmbuild
