// The reader's bookmark file, as a user's editor or a damaged disk may
// leave it. Whatever is read must write back and read again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/bookmark_file.h"
#include "viewer/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  viewer::Bookmarks marks;
  if (!viewer::parse_bookmark_file(text, marks)) {
    for (const viewer::Bookmark& b : marks)
      if (b.page != 0) std::abort();
  }
  for (const viewer::Bookmark& b : marks) {
    if (b.page < 0 || b.line < 0 || b.text.size() > size_t(viewer::kBookmarkTextWidth)) std::abort();
    for (char c : b.text)
      if (uint8_t(c) < 0x20 || c == 0x7F) std::abort();
  }
  viewer::Bookmarks again;
  if (!viewer::parse_bookmark_file(viewer::format_bookmark_file(marks, text.substr(0, 40)), again)) std::abort();
  for (size_t i = 0; i < marks.size(); ++i)
    if (again[i].page != marks[i].page || again[i].line != marks[i].line ||
        (marks[i].page != 0 && again[i].text != marks[i].text))
      std::abort();
  // The same bytes as a text handed to the reader.
  std::vector<uint8_t> bytes(data, data + size);
  if (viewer::text_to_cp437(bytes) && bytes.size() > size) std::abort();
  return 0;
}
