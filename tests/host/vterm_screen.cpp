/*
 * Checks a libvterm screen against rendered PC text cells, for tests that compare what a terminal
 * shows with what was drawn. `differences` first walks every cell in row-major order, then the
 * cursor's visibility, then its position. It stops at the first mismatch and returns a message
 * describing it.
 */
#include "vterm_screen.h"

#include <cstdio>

#include "pc/cp437.h"

namespace host_test {
namespace {

// ANSI palette index of each PC colour: red and blue trade places.
constexpr int kAnsiOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7,
                               8, 12, 10, 14, 9, 13, 11, 15};

std::string colour_name(const VTermColor& c) {
  char buf[32];
  if (VTERM_COLOR_IS_INDEXED(&c))
    std::snprintf(buf, sizeof buf, "index %d", c.indexed.idx);
  else if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
    std::snprintf(buf, sizeof buf, "default");
  else
    std::snprintf(buf, sizeof buf, "rgb %d,%d,%d", c.rgb.red, c.rgb.green,
                  c.rgb.blue);
  return buf;
}

// A default colour fails even when its index matches, since every cell is expected to carry an
// explicit palette index.
bool is_index(const VTermColor& c, int index) {
  return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == index &&
         !VTERM_COLOR_IS_DEFAULT_FG(&c) && !VTERM_COLOR_IS_DEFAULT_BG(&c);
}

}  // namespace

std::string VtermScreen::differences(const uint8_t* cells, int cursor_row,
                                     int cursor_col,
                                     bool cursor_visible) const {
  char buf[200];
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) {
      // Cells are two bytes each, the character byte then the attribute byte.
      const uint8_t ch = cells[(row * cols_ + col) * 2];
      const uint8_t attr = cells[(row * cols_ + col) * 2 + 1];
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      const char32_t want = pc::cp437_to_unicode(ch);
      // An erased cell holds no character; it shows as a blank.
      const char32_t got = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      // The low nibble is the foreground and the high nibble the background; attribute 1Eh wants
      // ANSI foreground 11 (PC 14) and background 4 (PC 1).
      const int want_fg = kAnsiOfPc[attr & 0x0F];
      const int want_bg = kAnsiOfPc[attr >> 4];
      if (got != want || !is_index(cell.fg, want_fg) ||
          !is_index(cell.bg, want_bg)) {
        // `snprintf` cuts a message that exceeds `buf` rather than overflowing it.
        std::snprintf(buf, sizeof buf,
                      "row %d col %d (byte %02Xh attr %02Xh): shows U+%04X "
                      "fg %s bg %s, want U+%04X fg index %d bg index %d",
                      row, col, ch, attr, static_cast<unsigned>(got),
                      colour_name(cell.fg).c_str(),
                      colour_name(cell.bg).c_str(),
                      static_cast<unsigned>(want), want_fg, want_bg);
        return buf;
      }
    }
  }
  if (cursor_visible_ != cursor_visible) {
    std::snprintf(buf, sizeof buf, "cursor %s, want %s",
                  cursor_visible_ ? "shown" : "hidden",
                  cursor_visible ? "shown" : "hidden");
    return buf;
  }
  const VTermPos pos = cursor();
  // The position counts only when the cursor is shown, since a hidden cursor's place cannot be
  // seen.
  if (cursor_visible && (pos.row != cursor_row || pos.col != cursor_col)) {
    std::snprintf(buf, sizeof buf, "cursor at %d,%d, want %d,%d", pos.row,
                  pos.col, cursor_row, cursor_col);
    return buf;
  }
  return {};
}

}  // namespace host_test
