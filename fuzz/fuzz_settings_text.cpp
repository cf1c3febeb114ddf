// Readable settings text: any bytes given to qmcnf. Whatever it accepts,
// its dump must read back to the very same settings file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "builder/settings_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  builder::Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string error;
  if (!builder::read_settings_text(in, s, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  builder::Settings back;
  back.set_defaults();
  back.empty_bookmarks();
  std::istringstream dumped(builder::write_settings_text(s));
  if (!builder::read_settings_text(dumped, back, error)) std::abort();
  if (std::memcmp(back.bytes, s.bytes, sizeof s.bytes) != 0) std::abort();
  return 0;
}
