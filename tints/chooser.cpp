/*
 * Runs a colour picker over a text screen. draw paints a framed box with a shadow, a palette of 8
 * background rows by 16 foreground columns, a title band and the key hints. choose_colour then
 * moves the cursor over the palette with the arrow keys, wrapping at each edge, and returns on an
 * ending key. The session's data holds the selected attribute at at::kSelected and, at
 * at::kLastBand, the value the band was last painted with, so the band is repainted only when the
 * selection changes.
 */
#include "tints/chooser.h"

#include "tints/tints.h"

namespace tints {

namespace {

constexpr uint8_t kBoxAttr = 0x70;
constexpr uint8_t kShadowAttr = 0x08;
constexpr int kPaletteRow = 4, kPaletteColumn = 17, kBandRow = 13;
constexpr const char* kTitleText = " -=\xF0  Use Arrow Keys to Select Color  \xF0=- ";
// Never an attribute of the palette: the band is painted at every drawing.
constexpr uint16_t kNoBand = 0xFFFF;

void put(screen::Screen& s, int row, int col, std::string_view text, int attr) {
  s.set_cursor(row, col);
  s.print_at_cursor(text, attr);
}

void draw(ColourPopUp& session, uint8_t selected) {
  screen::Screen& s = session.s;
  s.fill_rect(4, 16, 17, 65, kBoxAttr);
  s.draw_frame(3, 15, 18, 66, 1, kBoxAttr);
  s.paint_rect(19, 17, 19, 68, kShadowAttr);
  s.paint_rect(4, 67, 18, 68, kShadowAttr);
  std::string cells;
  // Each cell takes three columns (blank, block, blank), so foreground f starts at kPaletteColumn
  // + 3f. The rectangles are painted first and the text is then printed with kKeepAttribute, so
  // each block shows in its own cell's colour.
  for (int f = 0; f < 16; ++f) cells += " \xFE ";
  for (int b = 0; b < 8; ++b) {
    const int row = kPaletteRow + b;
    for (int f = 0; f < 16; ++f)
      s.paint_rect(row, kPaletteColumn + 3 * f, row, kPaletteColumn + 2 + 3 * f, b * 16 + f);
    put(s, row, kPaletteColumn, cells, screen::kKeepAttribute);
  }
  put(s, kBandRow, 20, kTitleText, selected);
  put(s, 12, 16, std::string(50, '\xC4'), kBoxAttr);
  put(s, 14, 16, std::string(50, '\xC4'), kBoxAttr);
  put(s, 15, 18, "Enter = Accept Color           F10 = Preview", kBoxAttr);
  put(s, 16, 22, "F = Foreground only        ESC = Exit", kBoxAttr);
  put(s, 17, 22, "B = Background only", kBoxAttr);
}

}  // namespace

int choose_colour(ColourPopUp& session) {
  screen::Screen& s = session.s;
  uint16_t selected = session.data(at::kSelected);
  // The foreground is the low 4 bits and the background is bits 4 to 6. Bit 7 is dropped, so b
  // stays in 0..7. For example, 0x9E gives f = 14 and b = 1.
  int f = selected & 0x0F, b = (selected >> 4) & 0x07;
  draw(session, uint8_t(selected));
  // The band of a fresh drawing is the box's colour whatever was painted
  // before.
  session.set_data(at::kLastBand, kNoBand);
  for (;;) {
    selected = uint16_t(b * 16 + f);
    session.set_data(at::kSelected, selected);
    if (selected != session.data(at::kLastBand)) {
      s.paint_rect(kBandRow, 18, kBandRow, 63, selected);
      session.set_data(at::kLastBand, selected);
    }
    // The cursor sits on the block, the middle column of the cell.
    s.set_cursor(kPaletteRow + b, kPaletteColumn + 1 + 3 * f);
    const int key = session.read_key();
    switch (key) {
      case kUp:
        // Adding 7 modulo 8 steps back one row, so row 0 wraps to row 7. The same holds for 15
        // modulo 16 on the columns.
        b = (b + 7) % 8;
        break;
      case kDown:
        b = (b + 1) % 8;
        break;
      case kLeft:
        f = (f + 15) % 16;
        break;
      case kRight:
        f = (f + 1) % 16;
        break;
      case kEnter:
      case kEsc:
      case 'F':
      case 'f':
      case 'B':
      case 'b':
      case kF10:
        return key;
      default:
        break;
    }
  }
}

}  // namespace tints
