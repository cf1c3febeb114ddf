/*
 * Draws the colour preview: each of rows 1 to 24 is painted in the colours its tilde codes select
 * and then written with the codes taken out, under a key line on row 25. preview reads the base
 * colour from the utility's resident data on every pass and writes each step back there, so the
 * choice lasts from one pop-up to the next.
 */
#include "tints/preview.h"

#include "tints/tints.h"

namespace tints {

namespace {

constexpr const char* kKeyLine =
    "  F - Toggle Foreground Color     B - Toggle Background Color    ESC - Exit";

// The value of a code's character: a colour digit, a "$" half of the base
// colour, or the character's own code.
int colour_value(char c, int base_half) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c == '$') return base_half;
  return uint8_t(c);
}

}  // namespace

void render_preview_row(screen::Screen& s, int row, std::string_view text, uint8_t base) {
  std::string t(text);
  t += "   ";
  int attr = base;
  int column = 1;
  size_t from = 0;
  auto paint = [&](int length) {
    const int last = std::min(column + length - 1, 80);
    if (length > 0 && column <= 80) s.paint_rect(row, column, row, last, attr);
    column += length;
  };
  // Each pass paints the text before the next code in the current colour. With base 17h and text
  // "A~4$B", "A" at column 1 gets 17h, the code gives 14h, and columns 2 to 80 take 14h.
  while (column <= 80) {
    const size_t f = t.find('~', from);
    if (f == std::string::npos) {
      paint(81 - column);
      break;
    }
    const char x = f + 1 < t.size() ? t[f + 1] : ' ';
    if (x == '~') {
      t.erase(f, 1);
      paint(int(f + 1 - from));
      from = f + 1;
      continue;
    }
    const char y = f + 2 < t.size() ? t[f + 2] : ' ';
    paint(int(f - from));
    // The sum is cut to 8 bits; "$" keeps that half of base.
    attr = uint8_t(colour_value(y, base >> 4) * 16 + colour_value(x, base & 0x0F));
    t.erase(f, std::min<size_t>(3, t.size() - f));
    from = f;
  }
  t.resize(80, ' ');
  s.set_cursor(row, 1);
  s.print_at_cursor(t, screen::kKeepAttribute);
}

void preview(ColourPopUp& session, const std::vector<std::string>& rows) {
  screen::Screen& s = session.s;
  std::string keys = kKeyLine;
  keys.resize(80, ' ');
  s.set_cursor(25, 1);
  s.print_at_cursor(keys, 0x70);
  for (;;) {
    const uint16_t base = session.data(at::kPreviewBase);
    for (int row = 1; row <= 24; ++row) render_preview_row(s, row, rows[size_t(row - 1)], uint8_t(base));
    int key = 0;
    while (key != kEsc && key != 'F' && key != 'f' && key != 'B' && key != 'b') key = session.read_key();
    if (key == kEsc) break;
    // Any step drops the top bit of base: 17h becomes 18h on F and 27h on B, and a background of 7
    // steps to 0.
    int f = base & 0x0F, b = (base >> 4) & 0x07;
    if (key == 'F' || key == 'f') f = (f + 1) % 16;
    else b = (b + 1) % 8;
    session.set_data(at::kPreviewBase, uint16_t(b * 16 + f));
  }
  session.restore();
}

}  // namespace tints
