/*
 * Reads and writes text-mode cells in simulated memory for the screen tests. Each cell is two
 * bytes, character then attribute, and cell() finds them. text_rows turns characters into CP437
 * glyphs in UTF-8, and attr_rows turns attributes into legend letters. legend_attr and
 * ScreenTest::draw go from letters back to attributes.
 */
#include "snapshot.h"

#include <stdexcept>

#include "pc/cp437.h"

namespace screen_test {

namespace {

struct LegendEntry {
  char letter;
  uint8_t attr;
};
constexpr LegendEntry kLegend[] = {
    {'.', 0x07}, {'#', 0x70}, {'h', 0x1F}, {'b', 0x17}, {'y', 0x1E}, {'x', 0xFF},
};

// Offset of a 1-based cell: row 2, column 3 at 80 columns is (1 * 80 + 2) * 2 = 164.
pc::FarPtr cell(uint16_t segment, int row, int column, int columns) {
  return pc::FarPtr(segment, uint16_t(((row - 1) * columns + column - 1) * 2));
}

}  // namespace

uint8_t legend_attr(char letter) {
  for (const LegendEntry& e : kLegend)
    if (e.letter == letter) return e.attr;
  // An unknown letter throws invalid_argument naming it.
  throw std::invalid_argument(std::string("no attribute for legend letter ") + letter);
}

Rows text_rows(const pc::Memory& mem, uint16_t segment, int top, int left, int bottom, int right,
               int columns) {
  Rows rows;
  for (int r = top; r <= bottom; ++r) {
    std::string line;
    for (int c = left; c <= right; ++c)
      line += pc::cp437_to_utf8(mem.read8(cell(segment, r, c, columns)));
    rows.push_back(line);
  }
  return rows;
}

Rows attr_rows(const pc::Memory& mem, uint16_t segment, int top, int left, int bottom, int right,
               int columns) {
  Rows rows;
  for (int r = top; r <= bottom; ++r) {
    std::string line;
    for (int c = left; c <= right; ++c) {
      const uint8_t attr = mem.read8(cell(segment, r, c, columns) + 1);
      // Attributes with no legend letter show as '?'.
      char letter = '?';
      for (const LegendEntry& e : kLegend)
        if (e.attr == attr) letter = e.letter;
      line += letter;
    }
    rows.push_back(line);
  }
  return rows;
}

// No wrapping: past the last column, the linear offset runs into the next row's first cells.
void put_text(pc::Memory& mem, uint16_t segment, int row, int column, std::string_view text,
              uint8_t attr, int columns) {
  for (char ch : text) {
    mem.write8(cell(segment, row, column, columns), uint8_t(ch));
    mem.write8(cell(segment, row, column, columns) + 1, attr);
    ++column;
  }
}

void ScreenTest::draw(int top, int left, const Rows& text, const Rows& legend) {
  for (size_t r = 0; r < text.size(); ++r) {
    for (size_t c = 0; c < text[r].size(); ++c) {
      const pc::FarPtr at = cell(kColourSeg, top + int(r), left + int(c), 80);
      m.mem.write8(at, uint8_t(text[r][c]));
      // The character is written before legend_attr looks up the letter, so an unknown letter
      // throws with that cell half set.
      m.mem.write8(at + 1, legend_attr(legend[r][c]));
    }
  }
}

}  // namespace screen_test
