/*
 * Shows the "Colors" window with an 8 by 16 grid of swatches, one per attribute, and a preview
 * band below it. The arrow keys move the text cursor over the grid, and the cursor is what marks
 * the choice. Enter or Tab writes the selection into colour and returns -1. Esc returns 0 and
 * leaves colour unchanged. The window is closed on both paths.
 */
#include "forms/colour_picker.h"

#include "forms/window.h"
#include "screen/keys.h"

namespace forms {

namespace {

constexpr int kTop = 3, kLeft = 15, kWidth = 53, kHeight = 12;
constexpr int kPaletteRow = 4, kPaletteColumn = 17;
constexpr int kPreviewRow = 13, kPreviewColumn = 20, kBandLeft = 18, kBandRight = 63;
constexpr uint8_t kBlock = 0xFE;  // ■
constexpr uint8_t kTriple = 0xF0; // ≡

namespace key = screen::key;

std::string preview_text() {
  const std::string t(1, char(kTriple));
  return " -=" + t + "  Use Arrow Keys to Select Color  " + t + "=- ";
}

}  // namespace

int pick_colour(Context& c, int& colour) {
  screen::Screen& s = c.screen;
  WindowRecord win;
  win.top = kTop;
  win.left = kLeft;
  win.width = kWidth;
  win.height = kHeight;
  win.frame = -1;
  win.frame_colour = 0;
  win.fill_colour = 0x70;
  win.separator = 1;
  win.title = "Colors";
  const int handle = c.windows.open_window(win);

  std::string row_text;
  // Each swatch is three cells (blank, block, blank), so swatch f of a row starts at
  // kPaletteColumn + 3*f.
  for (int f = 0; f < 16; ++f) row_text += std::string{' ', char(kBlock), ' '};
  for (int b = 0; b < 8; ++b) {
    const int row = kPaletteRow + b;
    for (int f = 0; f < 16; ++f) {
      const int left = kPaletteColumn + 3 * f;
      // Background b and foreground f give attribute b*16+f; for example row 1, swatch 14 is 1Eh.
      s.paint_rect(row, left, row, left + 2, b * 16 + f);
    }
    s.set_cursor(row, kPaletteColumn);
    // kKeepAttribute leaves the attributes painted above, so each block shows in its swatch's own
    // colours.
    s.print_at_cursor(row_text, screen::kKeepAttribute);
  }

  int sel = colour;
  s.set_cursor(kPreviewRow, kPreviewColumn);
  s.print_at_cursor(preview_text(), sel);
  s.paint_rect(kPreviewRow, kBandLeft, kPreviewRow, kBandRight, sel);
  int band = sel;

  int result = 0;
  for (;;) {
    // Painting the band also recolours the preview text lying inside it, so the text is never
    // reprinted.
    if (sel != band) {
      s.paint_rect(kPreviewRow, kBandLeft, kPreviewRow, kBandRight, sel);
      band = sel;
    }
    // Only the low byte is an attribute; a 16-bit setting may hold more.
    const int b = (sel & 0xFF) / 16, f = (sel & 0xFF) % 16;
    s.set_cursor(kPaletteRow + b, kPaletteColumn + 1 + 3 * f);
    const int k = s.read_key();
    if (k == key::kUp) {
      // Up from row 0 wraps to row 7 in the same column (f+70h), and Down from row 7 wraps to row
      // 0 (f).
      sel = b != 0 ? sel - 16 : f + 0x70;
    } else if (k == key::kDown) {
      sel = b < 7 ? sel + 16 : f;
    } else if (k == key::kLeft) {
      // Left and Right wrap within the row: from 1Fh, Right gives 10h; from 10h, Left gives 1Fh.
      sel = f != 0 ? sel - 1 : sel + 15;
    } else if (k == key::kRight) {
      sel = f < 15 ? sel + 1 : sel - 15;
    } else if (k == key::kEnter || k == key::kTab) {
      colour = sel;
      result = -1;
      break;
    } else if (k == key::kEsc) {
      result = 0;
      break;
    } else if (k == key::kF1) {
      give_help(c);
      // A box left the cursor hidden; it is what marks the selection.
      s.show_cursor();
    }
  }
  c.windows.close_window(handle);
  return result;
}

}  // namespace forms
