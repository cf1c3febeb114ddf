#pragma once
// Screen snapshots for tests: the text and the attributes of a rectangle of
// video memory as rows of strings, and a fixture with a fresh machine.
//
// Text rows show each character as its code page 437 glyph in UTF-8.
// Attribute rows use one letter per cell:
//   '.' 07h  '#' 70h  'h' 1Fh  'b' 17h  'y' 1Eh  'x' FFh  '?' anything else
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "screen/screen.h"

namespace screen_test {

using Rows = std::vector<std::string>;

inline constexpr uint16_t kColourSeg = 0xB800;
inline constexpr uint16_t kMonoSeg = 0xB000;
// Free memory for the video state and save buffers.
inline constexpr pc::FarPtr kState{0x1F00, 0x0000};
inline constexpr pc::FarPtr kBuffer{0x2000, 0x0000};

// Rectangles are 1-based and inclusive, rows of `columns` cells.
Rows text_rows(const pc::Memory& mem, uint16_t segment, int top, int left, int bottom, int right,
               int columns = 80);
Rows attr_rows(const pc::Memory& mem, uint16_t segment, int top, int left, int bottom, int right,
               int columns = 80);
// Sets up cells directly: one row of text, all in one attribute.
void put_text(pc::Memory& mem, uint16_t segment, int row, int column, std::string_view text,
              uint8_t attr, int columns = 80);
uint8_t legend_attr(char letter);

// A fresh machine (VGA unless told) and a Screen over a zeroed state.
class ScreenTest {
 public:
  explicit ScreenTest(pc::Adapter adapter = pc::Adapter::vga)
      : m(pc::MachineConfig{.adapter = adapter}), s(m, kState) {}

  Rows text(int top, int left, int bottom, int right, uint16_t segment = kColourSeg) const {
    return text_rows(m.mem, segment, top, left, bottom, right);
  }
  Rows attrs(int top, int left, int bottom, int right, uint16_t segment = kColourSeg) const {
    return attr_rows(m.mem, segment, top, left, bottom, right);
  }
  // Rows of text at (top, left) in the attributes of the matching legend
  // rows, on page 0 of the colour segment.
  void draw(int top, int left, const Rows& text, const Rows& legend);

  pc::Machine m;
  screen::Screen s;
};

}  // namespace screen_test
