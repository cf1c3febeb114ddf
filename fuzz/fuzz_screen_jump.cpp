// The terminal model's jump scroll: any output, with floods of plain lines
// spliced in (a byte FEh and a count), fed in pieces to a model with the
// jump scroll and to one without, must leave the same cells, cursor and
// modes (the modes through the terminal's answers and the keys' encodings).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/pty/vterm_model.h"

namespace {

bool same_colour(const VTermColor& a, const VTermColor& b) {
  if (a.type != b.type) return false;
  if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
  return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

// libvterm 0.1.4 sometimes leaves a value beyond Unicode in a cell after
// broken UTF-8 (a lead byte cut short by a control), which differs from
// run to run; every such value shows as the same character.
bool same_chars(const VTermScreenCell& x, const VTermScreenCell& y) {
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
    const bool beyond_x = x.chars[i] > 0x10FFFF;
    const bool beyond_y = y.chars[i] > 0x10FFFF;
    if (beyond_x != beyond_y || (!beyond_x && x.chars[i] != y.chars[i])) return false;
    if (x.chars[i] == 0) break;
  }
  return true;
}

void require_same(const host::VtermModel& a, const host::VtermModel& b) {
  for (int r = 0; r < a.rows(); ++r) {
    for (int c = 0; c < a.cols(); ++c) {
      const VTermScreenCell x = a.cell(r, c);
      const VTermScreenCell y = b.cell(r, c);
      if (!same_chars(x, y) || x.width != y.width ||
          x.attrs.bold != y.attrs.bold || x.attrs.underline != y.attrs.underline ||
          x.attrs.reverse != y.attrs.reverse || x.attrs.dwl != y.attrs.dwl || x.attrs.dhl != y.attrs.dhl ||
          !same_colour(x.fg, y.fg) || !same_colour(x.bg, y.bg))
        std::abort();
    }
  }
  if (a.cursor_row() != b.cursor_row() || a.cursor_col() != b.cursor_col() ||
      a.cursor_visible() != b.cursor_visible() || a.bracketed_paste() != b.bracketed_paste())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE && i + 1 < size) {
      const int lines = 26 + data[++i] % 128;
      for (int l = 0; l < lines; ++l) out += "line " + std::to_string(l) + " of a flood\r\n";
    } else {
      out.push_back(char(data[i]));
    }
  }
  host::VtermModel fast(25, 80, true);
  host::VtermModel slow(25, 80, false);
  uint32_t cut = uint32_t(size) * 2654435761u + 1;
  for (size_t at = 0; at < out.size();) {
    cut = cut * 1103515245u + 12345u;
    const size_t n = std::min(out.size() - at, size_t(1 + (cut >> 8) % 3000));
    fast.feed(reinterpret_cast<const uint8_t*>(out.data() + at), n);
    slow.feed(reinterpret_cast<const uint8_t*>(out.data() + at), n);
    at += n;
  }
  require_same(fast, slow);
  fast.pending().clear();
  slow.pending().clear();
  static const std::string kProbe =
      "\x1b[6n\x1b[?1$p\x1b[?6$p\x1b[?7$p\x1b[?69$p\x1b[?1049$p\x1b[4$p\x1b[20$p\x1b[2bZ\tq\r\n\n\n" +
      std::string(200, 'w') + std::string(30, '\n') + "end";
  fast.feed(reinterpret_cast<const uint8_t*>(kProbe.data()), kProbe.size());
  slow.feed(reinterpret_cast<const uint8_t*>(kProbe.data()), kProbe.size());
  fast.press(0x4800);
  slow.press(0x4800);
  if (fast.pending() != slow.pending()) std::abort();
  require_same(fast, slow);
  return 0;
}
