// A document program from outside: the viewer must check before it trusts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  viewer::Document doc;
  std::string error;
  if (!viewer::open_document(data, size, doc, error)) return 0;
  std::vector<std::string> lines;
  for (int page = 0; page <= doc.page_count; ++page) {
    if (!viewer::page_lines(doc, data, size, page, lines, error)) break;
    for (const std::string& l : lines) (void)viewer::without_colour_codes(l);
  }
  return 0;
}
