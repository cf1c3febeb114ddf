// Settings file: any bytes loaded as QUILLM.CNF. Values that pass the range
// check must give a complete, consistent document; bytes past the 388 of the
// file image, if any, serve as the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "builder/generator.h"
#include "builder/memory_io.h"
#include "builder/settings.h"

namespace {

const char kText[] =
    "Title ~1F\r\n\r\n  indented line with a form feed\fnext page\r\n~~ tilde~\r\n\xCD\xCD\xCD";

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  builder::Settings settings;
  settings.set_defaults();
  settings.load(data, size);
  settings.empty_bookmarks();
  if (!builder::check_ranges(settings).empty()) return 0;

  const uint8_t* text = reinterpret_cast<const uint8_t*>(kText);
  size_t text_size = sizeof kText - 1;
  if (size > builder::layout::kFileSize) {
    text = data + builder::layout::kFileSize;
    text_size = size - builder::layout::kFileSize;
  }
  builder::Settings before = settings;
  builder::MemorySource source(text, text_size, 61);
  builder::MemorySink sink;
  const uint32_t stub = 1000;
  const auto result = builder::generate_document(settings, stub, source, sink);
  if (result.status != builder::GenerateStatus::ok) std::abort();

  // The record ends the document, differs from the one loaded only in the
  // counted fields, and its index lies right before it.
  const auto& doc = sink.bytes;
  if (doc.size() < 635 + 6 + 318) std::abort();
  const uint8_t* record = doc.data() + doc.size() - 318;
  if (std::memcmp(record, settings.record(), 318) != 0) std::abort();
  before.set_page_count(settings.page_count());
  before.set_index_position(settings.index_position());
  before.set_max_lines(settings.max_lines());
  if (std::memcmp(before.bytes, settings.bytes, sizeof before.bytes) != 0) std::abort();
  if (settings.page_count() != result.page_count) std::abort();
  if (settings.max_lines() < 16 || settings.max_lines() > 80) std::abort();
  const size_t index = settings.index_position() - 1 - stub;
  if (index + 6 * (static_cast<size_t>(result.page_count) + 1) + 318 != doc.size()) std::abort();
  if (get32(doc.data() + index) != stub + 1) std::abort();
  return 0;
}
