/*
 * Reads and writes the bookmark file: parse_bookmark_file splits the text into lines, checks the
 * header, reads each entry's three numbers with number and its text with decode_text, and
 * format_bookmark_file writes the same layout back, code page 437 turned into UTF-8.
 */
#include "viewer/bookmark_file.h"

#include "pc/cp437.h"

namespace viewer {

namespace {
// A decimal of at most 5 digits; false for anything else.
bool number(const std::string& s, size_t& i, int& out) {
  const size_t start = i;
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 5) v = v * 10 + (s[i++] - '0');
  out = int(v);
  return i > start && (i == s.size() || s[i] == ' ');
}

// UTF-8 to code page 437, stopping at the slot's width; false on a broken
// sequence or a control character.
bool decode_text(const std::string& s, size_t i, std::string& out) {
  out.clear();
  while (i < s.size()) {
    const uint8_t b = uint8_t(s[i]);
    char32_t cp = b;
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The whole sequence must lie inside s: a lead byte E2h as the last-but-one byte has too few
    // continuation bytes.
    if (more < 0 || i + size_t(more) >= s.size() + (more == 0 ? 1 : 0)) return false;
    // The lead byte keeps 1Fh, 0Fh or 07h as payload for a two-, three- or four-byte sequence.
    if (more > 0) cp = b & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      const uint8_t c = uint8_t(s[i + size_t(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    i += size_t(more) + 1;
    if (cp < 0x20 || cp == 0x7F) return false;
    uint8_t pc = cp < 0x7F ? uint8_t(cp) : pc::unicode_to_cp437(cp);
    // The glyphs of the control bytes (a smiley is 01h) are not taken: a
    // bookmark's text holds printable characters only.
    if (pc < 0x20 || pc == 0x7F) pc = '?';
    // Characters past the width are still decoded and checked, only not kept.
    if (out.size() < size_t(kBookmarkTextWidth)) out.push_back(char(pc));
  }
  return true;
}
}  // namespace

bool parse_bookmark_file(const std::string& text, Bookmarks& marks) {
  marks = Bookmarks{};
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      // The header must match exactly, so a header line ending in a carriage return fails.
      if (line != kBookmarkFileHeader) return false;
      first = false;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    size_t i = 0;
    int slot = 0, page = 0, row = 0;
    // Each ++i steps over the single blank that number has checked; a line ending right after LINE
    // leaves i at its end and the text empty.
    if (!number(line, i, slot) || ++i > line.size() || !number(line, i, page) || ++i > line.size() ||
        !number(line, i, row))
      continue;
    std::string t;
    if (slot < 1 || slot > kBookmarkSlots || page < 1 || row < 1) continue;
    if (i < line.size() && !decode_text(line, i + 1, t)) continue;
    // A later line for the same slot replaces an earlier one.
    marks[size_t(slot - 1)] = Bookmark{t, page, row};
  }
  // Empty text has no header line and gives false.
  return !first;
}

std::string format_bookmark_file(const Bookmarks& marks, const std::string& title) {
  std::string out = std::string(kBookmarkFileHeader) + "\n# ";
  for (char c : title) out += uint8_t(c) < 0x20 || c == 0x7F ? std::string(" ") : std::string(pc::cp437_to_utf8(uint8_t(c)));
  out += "\n";
  for (int i = 0; i < kBookmarkSlots; ++i) {
    const Bookmark& b = marks[size_t(i)];
    // Slots with a page below 1 are empty and left out.
    if (b.page < 1) continue;
    out += std::to_string(i + 1) + " " + std::to_string(b.page) + " " + std::to_string(b.line) + " ";
    for (char c : b.text)
      out += uint8_t(c) < 0x20 || c == 0x7F ? std::string(" ") : std::string(pc::cp437_to_utf8(uint8_t(c)));
    out += "\n";
  }
  return out;
}

}  // namespace viewer
