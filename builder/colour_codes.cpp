#include "builder/colour_codes.h"

#include <cstring>

namespace builder {

uint8_t colour_value(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c == '$') return kBaseColourHalf;
  return c;
}

int convert_colour_codes(uint8_t* line, int n) {
  // Reading never falls behind writing, so one pass in place is enough; the
  // text between marks only moves after a doubled "~", and most lines have
  // no mark at all.
  if (n <= 0) return 0;
  int r = 0;
  int w = 0;
  for (;;) {
    const auto* mark = static_cast<const uint8_t*>(
        std::memchr(line + r, kColourMark, static_cast<size_t>(n - r)));
    const int f = mark != nullptr ? static_cast<int>(mark - line) : n;
    if (w != r) std::memmove(line + w, line + r, static_cast<size_t>(f - r));
    w += f - r;
    r = f;
    if (r >= n) return w;
    if (r + 1 < n && line[r + 1] == kColourMark) {
      line[w++] = kColourMark;
      r += 2;
    } else {
      line[w++] = 0;
      ++r;
      for (int k = 0; k < 2 && r < n; ++k) line[w++] = colour_value(line[r++]);
    }
    if (r >= n) return w;
  }
}

}  // namespace builder
