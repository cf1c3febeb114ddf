/*
 * Builds a document program in memory: the defaults with the bookmarks emptied and the names "Doc"
 * and "Company", then the caller's changes, and "STUB" put before the generated bytes.
 */
#include "viewer_support.h"

#include "builder/generator.h"
#include "builder/memory_io.h"

namespace viewer_test {

std::string make_document(const std::string& text, const std::function<void(builder::Settings&)>& adjust) {
  builder::Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  s.set_document_name("Doc");
  s.set_company_name("Company");
  if (adjust) adjust(s);
  builder::MemorySource src(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  builder::MemorySink sink;
  builder::generate_document(s, 4, src, sink);
  return "STUB" + std::string(sink.bytes.begin(), sink.bytes.end());
}

std::string numbered_lines(int n) {
  std::string t;
  // Each line ends in CR LF, so the result can be used directly as a document's text.
  for (int i = 1; i <= n; ++i) t += "line " + std::to_string(i) + "\r\n";
  return t;
}

}  // namespace viewer_test
