#include "builder/colour_codes.h"

namespace builder {

uint8_t colour_value(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c == '$') return kBaseColourHalf;
  return c;
}

int convert_colour_codes(uint8_t* line, int n) {
  // Reading never falls behind writing, so one pass in place is enough.
  int r = 0;
  int w = 0;
  while (r < n) {
    const uint8_t c = line[r];
    if (c != kColourMark) {
      line[w++] = c;
      ++r;
    } else if (r + 1 < n && line[r + 1] == kColourMark) {
      line[w++] = kColourMark;
      r += 2;
    } else {
      line[w++] = 0;
      ++r;
      for (int k = 0; k < 2 && r < n; ++k) line[w++] = colour_value(line[r++]);
    }
  }
  return w;
}

}  // namespace builder
