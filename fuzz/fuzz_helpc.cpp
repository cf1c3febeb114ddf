// Help source from outside, read by the help compiler. Whatever it accepts
// must compile, read back to the same topics, dump, and compile again to
// the same bytes; any bytes read as a help file must dump without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "helpc/binary.h"
#include "helpc/format.h"
#include "helpc/source.h"
#include "helpc/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  helpc::HelpSource any;
  uint32_t start = 0;
  std::string error;
  if (helpc::read_help_bytes(input, any, start, error)) (void)helpc::format_source(any);

  helpc::HelpSource src;
  if (!helpc::parse_source(input, "fuzz", src, error)) return 0;
  const std::string bytes = helpc::write_help(src);
  helpc::HelpSource back;
  if (!helpc::read_help_bytes(bytes, back, start, error)) std::abort();
  if (back.topics.size() != src.topics.size()) std::abort();
  for (size_t i = 0; i < src.topics.size(); ++i)
    if (back.topics[i].lines != src.topics[i].lines || back.topics[i].links != src.topics[i].links) std::abort();
  helpc::HelpSource again;
  if (!helpc::parse_source(helpc::format_source(back), "dump", again, error)) std::abort();
  if (helpc::write_help(again) != bytes) std::abort();
  return 0;
}
