/*
 * Builds the printed text of a page range from the store and parses the range the reader types.
 * Pages are read through PageStore::page, so any page that cannot be read stops the whole print
 * with its error.
 */
#include "viewer/print_text.h"

#include <cctype>

#include "viewer/line_view.h"
#include "pc/colours.h"

namespace viewer {

namespace {

std::string sgr(uint8_t attr) {
  // Each nibble passes through pc::swap_red_blue; then 0-7 give the normal SGR colours and 8-15
  // the bright ones, so 9 becomes 91 as foreground and 101 as background.
  const int fg = pc::swap_red_blue(attr & 0x0F), bg = pc::swap_red_blue((attr >> 4) & 0x0F);
  return "\x1b[" + std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8) + ";" +
         std::to_string(bg < 8 ? 40 + bg : 100 + bg - 8) + "m";
}

bool parse_number(const std::string& s, size_t& i, int& n) {
  size_t start = i;
  long v = 0;
  while (i < s.size() && std::isdigit(uint8_t(s[i])) && v < 100000) v = v * 10 + (s[i++] - '0');
  n = int(v);
  return i > start && (i == s.size() || !std::isdigit(uint8_t(s[i])));
}

void skip_blanks(const std::string& s, size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}
}  // namespace

bool print_text(PageStore& store, int first, int last, bool colours, uint8_t base,
                std::string& out, std::string& error) {
  out.clear();
  for (int p = first; p <= last; ++p) {
    const std::vector<std::string>* lines = store.page(p, error);
    if (lines == nullptr) return false;
    for (const std::string& stored : *lines) {
      if (!colours) {
        out += visible_text(stored);
      } else {
        VisibleLine v = visible_line(stored, base);
        int shown = -1;
        for (size_t i = 0; i < v.text.size(); ++i) {
          // A sequence goes out only where the attribute changes; a line with no characters gets
          // none, and no reset either.
          if (v.attrs[i] != shown) out += sgr(v.attrs[i]), shown = v.attrs[i];
          out += v.text[i];
        }
        if (shown >= 0) out += "\x1b[0m";
      }
      out += '\n';
    }
    out += '\f';
  }
  return true;
}

bool parse_page_range(const std::string& text, int page_count, int& first, int& last) {
  size_t i = 0;
  skip_blanks(text, i);
  // Blank input means every page, which fails when there are none.
  if (i == text.size()) {
    first = 1;
    last = page_count;
    return page_count > 0;
  }
  if (!parse_number(text, i, first)) return false;
  skip_blanks(text, i);
  last = first;
  // Only spaces count as blanks, here on either side of the dash.
  if (i < text.size() && text[i] == '-') {
    ++i;
    skip_blanks(text, i);
    if (!parse_number(text, i, last)) return false;
    skip_blanks(text, i);
  }
  return i == text.size() && first >= 1 && first <= last && last <= page_count;
}

}  // namespace viewer
