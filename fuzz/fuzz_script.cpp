// Scenario scripts (qmdos --script): any bytes, line by line, through the
// checks every line passes before the script acts on it: its words, the
// machine settings, key names and file names. A refusal must say what is
// wrong; a file name that is accepted must stay inside the scenario's
// directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/script_words.h"

namespace {

void check_refusal(const script::ScriptError& e) {
  if (e.message.empty()) std::abort();
}

void check_inside(const std::string& path) {
  if (path.empty() || path[0] == '/' || path.find_first_of("\\:") != std::string::npos) std::abort();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") std::abort();
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> words;
    try {
      words = script::split_words(line);
    } catch (const script::ScriptError& e) {
      check_refusal(e);
      continue;
    }
    for (const std::string& w : words)
      if (w.empty()) std::abort();
    if (words.empty()) continue;
    try {
      const pc::MachineConfig c = script::parse_machine(words);
      if (c.dos_major < 2 || c.dos_major > 7 || c.dos_minor > 99 || c.ems_kb > 32768) std::abort();
    } catch (const script::ScriptError& e) {
      check_refusal(e);
    }
    for (const std::string& w : words) {
      try {
        (void)script::parse_key(w);
      } catch (const script::ScriptError& e) {
        check_refusal(e);
      }
      try {
        check_inside(script::scenario_path("file", w));
      } catch (const script::ScriptError& e) {
        check_refusal(e);
      }
    }
  }
  return 0;
}
