/*
 * Reads the settings record's 16-bit little-endian fields and fixed-width texts into Options and
 * raw bookmark slots. Control bytes become blanks and out-of-range attributes become defaults; the
 * range checks on slots happen later, in read_bookmarks.
 */
#include "viewer/record.h"

#include <algorithm>
#include <cstring>

namespace viewer {

namespace {
namespace lay = builder::layout;

// Low byte first. The value is signed, so 0x8000 and above read as negative, which attribute_field
// then treats as out of range.
int16_t word_at(const uint8_t* p) { return int16_t(p[0] | (p[1] << 8)); }

// Printable characters only: a text shown on the screen or in a prompt
// must not carry control bytes from a forged record.
std::string text_at(const uint8_t* p, int width) {
  std::string s;
  for (int i = 0; i < width; ++i) {
    uint8_t c = p[i];
    s.push_back(c < 0x20 || c == 0x7F ? ' ' : char(c));
  }
  // Trailing blanks are dropped, including control bytes already turned into blanks; an all-blank
  // field gives an empty string.
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

bool flag_at(const uint8_t* record, int offset) { return word_at(record + offset) != 0; }
}  // namespace

uint8_t attribute_field(const uint8_t* record, int offset, uint8_t fallback) {
  int16_t v = word_at(record + offset);
  // A field holding 0x0117 or -1 gives the fallback; a field holding 0x1E gives 0x1E.
  return v < 0 || v > 0xFF ? fallback : uint8_t(v);
}

Options read_options(const uint8_t* record) {
  Options o;
  o.document_name = text_at(record + lay::kDocumentName, lay::kDocumentNameWidth);
  o.company_name = text_at(record + lay::kCompanyName, lay::kCompanyNameWidth);
  o.mono_text = attribute_field(record, lay::kMonoTextColor, 0x07);
  o.colour_text = attribute_field(record, lay::kColorTextColor, 0x17);
  o.menu_colour = attribute_field(record, lay::kMenuBackgroundColor, 0x06);
  o.skip_menu = flag_at(record, lay::kSkipMenu);
  o.printing = flag_at(record, lay::kPrintingEnabled);
  o.tsr = flag_at(record, lay::kTsrEnabled);
  o.page_breaks = flag_at(record, lay::kShowPageBreaks);
  return o;
}

namespace detail {
Bookmark raw_bookmark(const uint8_t* record, int slot) {
  // Slots lie one after another. Each holds the text, then the page word, then the line word two
  // bytes further on.
  const uint8_t* p = record + lay::kBookmarks + slot * lay::kBookmarkSize;
  Bookmark b;
  b.text = text_at(p, lay::kBookmarkTextWidth);
  b.page = word_at(p + lay::kBookmarkTextWidth);
  b.line = word_at(p + lay::kBookmarkTextWidth + 2);
  return b;
}
}  // namespace detail

}  // namespace viewer
