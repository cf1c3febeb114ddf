// A document program from outside: the viewer must check before it trusts.
// Whatever open_document accepts, every page of it must read back, and
// export as HTML with no control character in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/document.h"
#include "viewer/export.h"
#include "viewer/page_store.h"
#include "viewer/record.h"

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
  std::vector<int> counts;
  for (const viewer::PageRef& p : doc.pages) counts.push_back(p.lines);
  viewer::PageStore store(counts, [&](int page, std::vector<std::string>& out, std::string& e) {
    return viewer::page_lines(doc, src, page, out, e);
  }, true);
  const viewer::Options options = viewer::read_options(data + size - viewer::kRecordBytes);
  std::string html;
  if (!viewer::export_document(store, options, viewer::ExportFormat::html, [&](const std::string& s) {
        html += s;
        return true;
      }, error))
    std::abort();
  for (char c : html)
    if (uint8_t(c) < 0x20 && c != '\n') std::abort();
  return 0;
}
