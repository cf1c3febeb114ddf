#pragma once
// What the viewer takes from the settings record at the end of its document
// program: the title lines, the colours and options, and the five bookmark
// slots. Values come from outside and are checked here before use.
#include <array>
#include <cstdint>
#include <string>

#include "builder/settings.h"

namespace viewer {

inline constexpr int kBookmarkSlots = builder::layout::kBookmarkCount;
inline constexpr int kBookmarkTextWidth = builder::layout::kBookmarkTextWidth;
inline constexpr int kBookmarkAreaBytes = kBookmarkSlots * builder::layout::kBookmarkSize;
inline constexpr int kRecordBytes = builder::layout::kRecordSize;

struct Options {
  std::string document_name;  // trailing blanks removed
  std::string company_name;
  uint8_t mono_text = 0x07;
  uint8_t colour_text = 0x17;
  uint8_t menu_colour = 0x06;
  bool skip_menu = false;
  bool printing = true;
  bool tsr = true;
  bool page_breaks = true;
};

// A slot in use holds the page and the line (both 1-based) that were at the
// top of the screen; page 0 is an empty slot.
struct Bookmark {
  std::string text;
  int page = 0;
  int line = 0;
};
using Bookmarks = std::array<Bookmark, kBookmarkSlots>;

Options read_options(const uint8_t* record);

// Slots pointing outside the document (page past page_count, a line past
// the page) read as empty, so a stale or forged slot can never send the
// viewer astray. line_count(page) gives a page's line count.
template <typename LineCount>
Bookmarks read_bookmarks(const uint8_t* record, int page_count, LineCount line_count);

// Attributes come as 16-bit fields; only a text-mode attribute byte is used.
uint8_t attribute_field(const uint8_t* record, int offset, uint8_t fallback);

namespace detail {
Bookmark raw_bookmark(const uint8_t* record, int slot);
}

template <typename LineCount>
Bookmarks read_bookmarks(const uint8_t* record, int page_count, LineCount line_count) {
  Bookmarks marks;
  for (int i = 0; i < kBookmarkSlots; ++i) {
    Bookmark b = detail::raw_bookmark(record, i);
    if (b.page < 1 || b.page > page_count || b.line < 1 || b.line > line_count(b.page)) {
      b.page = 0;
      b.line = 0;
    }
    marks[size_t(i)] = b;
  }
  return marks;
}

}  // namespace viewer
