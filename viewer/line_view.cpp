/*
 * Turns a stored line, with its three-byte colour codes and its tabs, into what the reader sees,
 * and searches that text. walk is the single pass that visible_line and visible_text share,
 * handing each shown character and its attribute to a callback.
 */
#include "viewer/line_view.h"

namespace viewer {

namespace {
uint8_t apply_code(uint8_t attr, uint8_t base, int fg, int bg) {
  if (fg >= 0 && fg < 16) attr = uint8_t((attr & 0xF0) | fg);
  else if (fg == 0x20) attr = uint8_t((attr & 0xF0) | (base & 0x0F));
  if (bg >= 0 && bg < 16) attr = uint8_t((attr & 0x0F) | (bg << 4));
  else if (bg == 0x20) attr = uint8_t((attr & 0x0F) | (base & 0xF0));
  return attr;
}

char fold(char c, bool match_case) {
  return !match_case && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

template <typename Put>
void walk(const std::string& stored, uint8_t base, Put put) {
  uint8_t attr = base;
  size_t column = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    const uint8_t c = uint8_t(stored[i]);
    if (c == 0) {
      // A code cut short by the line's end has only the halves it reached.
      int fg = i + 1 < stored.size() ? uint8_t(stored[i + 1]) : -1;
      int bg = i + 2 < stored.size() ? uint8_t(stored[i + 2]) : -1;
      attr = apply_code(attr, base, fg, bg);
      // When the code is cut short, this steps past the end, which simply ends the loop.
      i += 2;
      continue;
    }
    // Tabs count visible columns only, since codes take none: from column 3 a tab puts out 5
    // spaces to reach column 8, and at column 0 it puts out a full 8.
    if (c == '\t') {
      do put(' ', attr), ++column;
      while (column % kTabWidth != 0);
      continue;
    }
    put(char(c), attr);
    ++column;
  }
}
}  // namespace

VisibleLine visible_line(const std::string& stored, uint8_t base) {
  VisibleLine v;
  v.text.reserve(stored.size());
  v.attrs.reserve(stored.size());
  walk(stored, base, [&](char c, uint8_t a) {
    v.text.push_back(c);
    v.attrs.push_back(a);
  });
  return v;
}

std::string visible_text(const std::string& stored) {
  std::string s;
  s.reserve(stored.size());
  walk(stored, 0, [&](char c, uint8_t) { s.push_back(c); });
  return s;
}

int find_text(const std::string& text, const std::string& needle, bool match_case, int from) {
  if (needle.empty() || from < 0) return -1;
  const int n = int(text.size()), m = int(needle.size());
  // Only ASCII A-Z fold, so every other byte must match exactly; a from past the end finds
  // nothing.
  for (int i = from; i + m <= n; ++i) {
    int j = 0;
    while (j < m && fold(text[size_t(i + j)], match_case) == fold(needle[size_t(j)], match_case)) ++j;
    if (j == m) return i;
  }
  return -1;
}

}  // namespace viewer
