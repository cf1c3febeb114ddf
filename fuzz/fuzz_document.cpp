// A document program from outside: the viewer must check before it trusts.
// Whatever open_document accepts, every page of it must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  viewer::MemorySource src(data, size);
  viewer::Document doc;
  std::string error;
  if (!viewer::open_document(src, doc, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<std::string> lines;
  for (int page = 0; page <= doc.page_count; ++page) {
    if (!viewer::page_lines(doc, src, page, lines, error)) std::abort();
    if (lines.empty() || lines.size() > size_t(doc.max_lines)) std::abort();
    for (const std::string& l : lines) (void)viewer::without_colour_codes(l);
  }
  return 0;
}
