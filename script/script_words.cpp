/*
 * Checks and converts the words of a scenario script line. split_words breaks a line into words.
 * parse_machine turns a "machine" line's NAME=VALUE settings into a pc::MachineConfig. parse_key
 * turns a key name with "+"-joined modifiers into a pc::KeyPress, and scenario_path turns a
 * script's file name into a host path relative to the scenario directory. Bad input never yields a
 * value: each function throws ScriptError with a message naming the word at fault.
 */
#include "script/script_words.h"

#include <cstdlib>
#include <map>

#include "host/terminal/key_decoder.h"

namespace script {

// Starts from a default MachineConfig and overwrites only the settings named; words[0] is the verb
// and is skipped. A repeated key keeps its last value, so "machine adapter=cga adapter=vga" ends
// with vga.
pc::MachineConfig parse_machine(const std::vector<std::string>& words) {
  static const std::map<std::string, pc::Adapter> adapters = {
      {"mda", pc::Adapter::mda},           {"hercules", pc::Adapter::hercules},
      {"cga", pc::Adapter::cga},           {"ega-mono", pc::Adapter::ega_mono},
      {"ega", pc::Adapter::ega},           {"vga-mono", pc::Adapter::vga_mono},
      {"vga", pc::Adapter::vga},           {"mcga-mono", pc::Adapter::mcga_mono},
      {"mcga", pc::Adapter::mcga},         {"ega-switches", pc::Adapter::ega_switches},
      {"vga-mono-colour-port", pc::Adapter::vga_mono_at_colour}};
  pc::MachineConfig c;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    size_t eq = w.find('=');
    if (eq == std::string::npos) throw ScriptError{"machine: expected NAME=VALUE, got " + w};
    std::string key = w.substr(0, eq), value = w.substr(eq + 1);
    if (key == "adapter") {
      auto it = adapters.find(value);
      if (it == adapters.end()) throw ScriptError{"machine: unknown adapter " + value};
      c.adapter = it->second;
    } else if (key == "ems") {
      char* end = nullptr;
      long kb = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first non-digit, so *end != 0 rejects trailing text such as "64k". The
      // empty check is needed because strtol on "" returns 0 with end already at the terminator.
      if (value.empty() || *end != 0 || kb < 0 || kb > 32768) throw ScriptError{"machine: bad ems size " + value};
      c.ems_kb = uint32_t(kb);
    } else if (key == "dos") {
      // MAJOR.MINOR and nothing else: 3.30, not 3.30.1 or 3.3x.
      const std::string minor = value.size() > 2 ? value.substr(2) : std::string();
      // Length 3 or 4 allows one or two minor digits, and they are read as a number: "3.3" gives
      // minor 3 while "3.30" gives minor 30. The major digit must be 2 to 7.
      if (value.size() < 3 || value.size() > 4 || value[0] < '2' || value[0] > '7' || value[1] != '.' ||
          minor.find_first_not_of("0123456789") != std::string::npos)
        throw ScriptError{"machine: bad dos version " + value + " (MAJOR.MINOR, 2.0 to 7.99)"};
      c.dos_major = uint8_t(value[0] - '0');
      // stoi cannot throw here, since the check above leaves one or two digits in minor.
      c.dos_minor = uint8_t(std::stoi(minor));
    } else {
      throw ScriptError{"machine: unknown setting " + key};
    }
  }
  return c;
}

// Blanks are space, tab and carriage return, so a CRLF line end vanishes. A quoted word keeps its
// opening quote but not its closing one, and a backslash takes the next character as it is: "a
// \"b\"" in quotes gives the word "a "b" with a leading quote. Text right after a closing quote
// starts a new word. A backslash as the last character leaves the quote open and throws.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string w;
    if (line[i] == '"') {
      w.push_back('"');
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '\\' && i < line.size()) {
          w.push_back(line[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          w.push_back(c);
        }
      }
      if (!closed) throw ScriptError{"unterminated \"text\""};
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w.push_back(line[i++]);
    }
    words.push_back(w);
  }
  return words;
}

// Modifiers are peeled from the left at each "+". The loop stops when no "+" remains or the "+" is
// first or last, so "Ctrl++" gives Ctrl with the key "+", and "+" alone is the key "+".
pc::KeyPress parse_key(const std::string& word) {
  uint8_t shift = 0;
  std::string rest = word;
  for (;;) {
    size_t plus = rest.find('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
    std::string mod = rest.substr(0, plus);
    if (mod == "Shift" || mod == "LeftShift") shift |= pc::kLeftShift;
    else if (mod == "RightShift") shift |= pc::kRightShift;
    else if (mod == "Ctrl") shift |= pc::kCtrl;
    else if (mod == "Alt") shift |= pc::kAlt;
    else throw ScriptError{"unknown modifier " + mod + " in " + word};
    rest = rest.substr(plus + 1);
  }
  // Break has no terminal sequence of its own; Ctrl+Break raises INT 1Bh.
  if (rest == "Break") return pc::KeyPress{0x46, 0, shift};
  // Named keys such as F1 or Enter are tried before single characters.
  if (auto k = host::named_key_press(rest, shift)) return *k;
  // Only one ASCII character is accepted as a key; a byte of 80h or above falls through to the
  // error.
  if (rest.size() == 1 && uint8_t(rest[0]) < 0x80) {
    char c = rest[0];
    // A letter names the key: Alt+N is the N key with Alt, no Shift.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return host::char_key_press(uint8_t(c), shift);
  }
  throw ScriptError{"unknown key " + word};
}

// Each part between "/" or "\" is checked, and the path is rebuilt with "/" only, so
// "DATA\NOTES.TXT" gives "DATA/NOTES.TXT".
std::string scenario_path(const std::string& verb, const std::string& name) {
  auto refuse = [&](const std::string& why) {
    throw ScriptError{verb + " " + name + ": " + why + "; file names stay inside the scenario's directory"};
  };
  if (name.empty()) refuse("empty name");
  if (name.find(':') != std::string::npos) refuse("no drive letters");
  if (name[0] == '/' || name[0] == '\\') refuse("no absolute paths");
  std::string path;
  size_t start = 0;
  // Running while start <= size makes a trailing separator yield an empty last part, which is
  // refused, as are doubled separators.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") refuse("no \"..\"");
    if (part.empty() || part == ".") refuse("no empty or \".\" parts");
    if (!path.empty()) path += '/';
    path += part;
    start = end + 1;
  }
  return path;
}

}  // namespace script
