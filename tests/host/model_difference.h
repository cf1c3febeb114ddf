#pragma once
// Where two terminal models differ, for the jump scroll's differential test
// and its fuzzer: cells (characters, width, attributes, colours), cursor and
// bracketed paste; empty when they do not.
#include <string>

#include "host/pty/vterm_model.h"

namespace model_compare {

inline bool same_colour(const VTermColor& a, const VTermColor& b) {
  if (a.type != b.type) return false;
  if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
  return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

// libvterm 0.1.4 sometimes leaves a value beyond Unicode in a cell after
// broken UTF-8 (a lead byte cut short by a control), which differs from
// run to run; every such value shows as the same character.
inline bool same_chars(const VTermScreenCell& x, const VTermScreenCell& y) {
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
    const bool beyond_x = x.chars[i] > 0x10FFFF;
    const bool beyond_y = y.chars[i] > 0x10FFFF;
    if (beyond_x != beyond_y || (!beyond_x && x.chars[i] != y.chars[i])) return false;
    if (x.chars[i] == 0) break;
  }
  return true;
}

inline std::string difference(const host::VtermModel& a, const host::VtermModel& b) {
  for (int r = 0; r < a.rows(); ++r) {
    for (int c = 0; c < a.cols(); ++c) {
      const VTermScreenCell x = a.cell(r, c);
      const VTermScreenCell y = b.cell(r, c);
      const bool same = same_chars(x, y) && x.width == y.width && x.attrs.bold == y.attrs.bold &&
                        x.attrs.underline == y.attrs.underline && x.attrs.italic == y.attrs.italic &&
                        x.attrs.blink == y.attrs.blink && x.attrs.reverse == y.attrs.reverse &&
                        x.attrs.strike == y.attrs.strike && x.attrs.font == y.attrs.font &&
                        x.attrs.dwl == y.attrs.dwl && x.attrs.dhl == y.attrs.dhl && same_colour(x.fg, y.fg) &&
                        same_colour(x.bg, y.bg);
      if (!same)
        return "cell " + std::to_string(r) + "," + std::to_string(c) + ": U+" + std::to_string(x.chars[0]) +
               " / U+" + std::to_string(y.chars[0]);
    }
  }
  if (a.cursor_row() != b.cursor_row() || a.cursor_col() != b.cursor_col() ||
      a.cursor_visible() != b.cursor_visible())
    return "cursor";
  if (a.bracketed_paste() != b.bracketed_paste()) return "bracketed paste";
  return "";
}

}  // namespace model_compare
