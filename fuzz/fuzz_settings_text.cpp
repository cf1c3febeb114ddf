// Readable settings ("Field = value" lines, as qmcnf and scenario scripts
// read them): any bytes, read whole and as a block ended by "end". Besides
// crashes, checks that a refusal always says what is wrong, that a block
// read takes exactly the lines before its "end", and that whatever is
// accepted dumps to text that reads back to the very same settings file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "builder/settings.h"
#include "builder/settings_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool block : {false, true}) {
    builder::Settings s;
    s.set_defaults();
    s.empty_bookmarks();
    std::istringstream in(text);
    std::string error;
    int used = -1;
    const bool ok = builder::read_settings_text(in, s, error, 7, block, &used);
    if (!ok && error.empty()) std::abort();
    if (used < 0) std::abort();
    if (!ok) continue;
    if (block) {
      // The "end" line was the last one read.
      std::istringstream again(text);
      std::string line;
      for (int i = 0; i < used; ++i) std::getline(again, line);
      size_t b = line.find_first_not_of(" \t\r"), e = line.find_last_not_of(" \t\r");
      if (b == std::string::npos || line.substr(b, e - b + 1) != "end") std::abort();
    }
    builder::Settings back;
    back.set_defaults();
    back.empty_bookmarks();
    std::istringstream dumped(builder::write_settings_text(s));
    if (!builder::read_settings_text(dumped, back, error)) std::abort();
    if (std::memcmp(back.bytes, s.bytes, sizeof s.bytes) != 0) std::abort();
  }
  return 0;
}
