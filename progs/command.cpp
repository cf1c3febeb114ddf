/*
 * Runs "COMMAND /C line": main checks for the switch and hands the rest to an Interpreter, which
 * splits the line with split_command and resolves the name with find. Found names are run through
 * DOS EXEC, or read and run line by line when they name a .BAT file. A batch line goes back
 * through run_line one level deeper, so nesting is bounded by kMaxBatchDepth. The interpreter's
 * scratch memory is the program's own image: batch text is read in at offset 0 and the DTA sits at
 * 0x1000, so neither overwrites the other.
 */
#include "progs/command.h"

#include <algorithm>
#include <cctype>

#include "pc/dos.h"
#include "pc/dos_api.h"
#include "pc/machine.h"

namespace progs {

namespace {

// Depth 0 is the /C line itself, so a batch file calling itself runs eight nested levels and the
// next call fails.
constexpr int kMaxBatchDepth = 8;          // a batch file calling itself stops here
constexpr uint32_t kMaxBatchBytes = 16384;  // what one batch file may hold

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool has_path(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos;
}

bool has_extension(const std::string& name) {
  size_t slash = name.find_last_of("\\/:");
  size_t dot = name.find_last_of('.');
  // The dot only counts after the last separator: "C:\A.B\X" has no extension, "X.BAT" has one.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string extension(const std::string& path) {
  return has_extension(path) ? upper(path.substr(path.find_last_of('.'))) : std::string();
}

class Interpreter {
 public:
  Interpreter(pc::Machine& m, const pc::Process& p) : m_(m), p_(p) {}

  // Runs one command line; the result is the exit code.
  int run_line(const std::string& line, int depth) {
    CommandWords w = split_command(line);
    if (w.name.empty()) return 0;
    std::string found = find(w.name);
    if (found.empty()) return kCommandFailed;
    // A batch file is run here, not by EXEC; any other found name, including a bare system program
    // name such as "QMBUILD", goes to EXEC.
    if (extension(found) == ".BAT") return run_batch(found, depth);
    if (pc::dos::exec(m_, found, w.tail) != 0) return kCommandFailed;
    // Only the low byte of the child's exit value is kept as the exit code.
    return pc::dos::child_exit(m_) & 0xFF;
  }

 private:
  bool exists(const std::string& path) {
    // Attribute 0 matches ordinary files only.
    return pc::dos::find_first(m_, path, 0) == 0;
  }

  std::string find(const std::string& name) {
    // The system's own programs answer to their names before any file, as
    // DOS's internal commands do.
    if (!has_path(name)) {
      std::string ext = extension(name);
      // A name such as "TYPE.TXT" skips the system programs and is only looked for on disk, where
      // candidate_paths offers no place for it, so it fails.
      if (ext.empty() || ext == ".COM" || ext == ".EXE") {
        // "type.com" becomes "TYPE", the base name the program was registered under.
        std::string base = upper(has_extension(name) ? name.substr(0, name.find_last_of('.')) : name);
        if (m_.dos().has_program(base)) return base;
      }
    }
    for (const std::string& c : candidate_paths(name, pc::dos::getenv(m_, "PATH")))
      if (exists(c)) return c;
    return {};
  }

  int run_batch(const std::string& path, int depth) {
    if (depth >= kMaxBatchDepth) return kCommandFailed;
    std::string text;
    if (!read_file(path, text)) return kCommandFailed;
    int rc = 0;
    size_t at = 0;
    while (at < text.size()) {
      // A CR LF pair ends one line and leaves an empty one, which the empty-line check below
      // skips.
      size_t end = text.find_first_of("\r\n\x1a", at);
      if (end == std::string::npos) end = text.size();
      std::string line = trim(text.substr(at, end - at));
      // Ctrl+Z ends the file: the line before it still runs, then the loop stops.
      if (end < text.size() && text[end] == 0x1A) end = text.size();
      at = end + 1;
      if (!line.empty() && line[0] == '@') line = trim(line.substr(1));
      std::string word = upper(split_command(line).name);
      if (line.empty() || word == "REM" || line.rfind("::", 0) == 0) continue;
      if (word == "ECHO") {
        // A bare "ECHO" has an empty rest and prints an empty line; "ECHO OFF" and "ECHO ON" print
        // nothing.
        std::string rest = trim(split_command(line).tail);
        std::string u = upper(rest);
        if (u != "OFF" && u != "ON") pc::dos::print(m_, rest + "\r\n");
        continue;
      }
      // The last command's code is the batch file's result; failures of earlier lines do not stop
      // it.
      rc = run_line(line, depth + 1);
    }
    return rc;
  }

  // Reads a batch file into text through DOS, in pieces that fit the
  // program's own memory.
  bool read_file(const std::string& path, std::string& text) {
    uint16_t h = 0;
    if (pc::dos::open(m_, path, pc::dos::kRead, h) != 0) return false;
    pc::FarPtr buf(p_.image_seg, 0);
    // 4096 bytes from offset 0 end exactly where the DTA set in main begins.
    const uint16_t piece = 4096;
    bool ok = true;
    for (;;) {
      uint16_t got = 0;
      if (pc::dos::read(m_, h, buf, piece, got) != 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      std::string chunk(got, '\0');
      m_.mem.read_block(buf, chunk.data(), got);
      text += chunk;
      // Text of exactly kMaxBatchBytes is still accepted; one more byte fails the whole read.
      if (text.size() > kMaxBatchBytes) {
        ok = false;
        break;
      }
    }
    pc::dos::close(m_, h);
    return ok;
  }

  pc::Machine& m_;
  const pc::Process& p_;
};

}  // namespace

CommandWords split_command(const std::string& line) {
  std::string s = trim(line);
  size_t end = s.find_first_of(" \t/");
  // "/" after the first character starts the tail (DIR/W); a leading one
  // is part of the name.
  if (end == 0) end = s.find_first_of(" \t", 1);
  if (end == std::string::npos) return {s, ""};
  return {s.substr(0, end), s.substr(end)};
}

std::vector<std::string> candidate_paths(const std::string& name, const std::string& path_var) {
  // The empty entry stands for the current directory, always searched first.
  std::vector<std::string> dirs{""};
  if (!has_path(name)) {
    size_t at = 0;
    // The "<=" lets the segment after the last ";" be read; empty segments such as ";;" are
    // skipped.
    while (at <= path_var.size()) {
      size_t end = path_var.find(';', at);
      if (end == std::string::npos) end = path_var.size();
      std::string dir = trim(path_var.substr(at, end - at));
      if (!dir.empty()) {
        char last = dir.back();
        if (last != '\\' && last != '/' && last != ':') dir += '\\';
        dirs.push_back(dir);
      }
      at = end + 1;
    }
  }
  static const char* const kExtensions[] = {".COM", ".EXE", ".BAT"};
  std::vector<std::string> out;
  for (const std::string& dir : dirs) {
    if (has_extension(name)) {
      std::string ext = extension(name);
      // A name with any other extension yields no candidates at all.
      if (ext == ".COM" || ext == ".EXE" || ext == ".BAT") out.push_back(dir + name);
      continue;
    }
    for (const char* ext : kExtensions) out.push_back(dir + name + ext);
  }
  return out;
}

int CommandProgram::main(pc::Machine& m, const pc::Process& p) {
  // The DTA starts over the command tail; find-first must not overwrite it.
  pc::dos::set_dta(m, pc::FarPtr(p.image_seg, 0x1000));
  std::string tail = trim(p.tail);
  if (tail.size() < 2 || tail[0] != '/' || std::toupper(static_cast<unsigned char>(tail[1])) != 'C')
    return kCommandFailed;  // only "/C command" is offered here
  Interpreter run(m, p);
  // "/C DIR/W" runs " DIR/W"; whatever follows the two switch characters is the command line.
  return run.run_line(tail.substr(2), 0);
}

}  // namespace progs
