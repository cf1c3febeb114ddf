#pragma once
// The reader's own bookmarks for one document, as a small text file kept
// per user (see apps/bookmark_store.h for where and how):
//   Quillmere bookmarks 1
//   # any comment
//   SLOT PAGE LINE TEXT
// SLOT 1-5, PAGE and LINE 1-based decimals, TEXT the rest of the line in
// UTF-8 (code page 437 glyphs). The file is the user's: it is read with
// every field checked, and a line that does not hold up is skipped.
#include <string>

#include "viewer/record.h"

namespace viewer {

inline constexpr const char* kBookmarkFileHeader = "Quillmere bookmarks 1";

// Slots not in the text are empty. False when the text is not a bookmark
// file at all (no header line); marks are then all empty.
bool parse_bookmark_file(const std::string& text, Bookmarks& marks);

// The file's text; title goes into a comment line (the document's name, for
// a person looking at the directory).
std::string format_bookmark_file(const Bookmarks& marks, const std::string& title);

// Slots pointing outside the document read as empty.
template <typename LineCount>
void drop_stray_bookmarks(Bookmarks& marks, int page_count, LineCount line_count) {
  for (Bookmark& b : marks)
    if (b.page < 1 || b.page > page_count || b.line < 1 || b.line > line_count(b.page)) b = Bookmark{};
}

}  // namespace viewer
