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
  // Most lines hold no code at all. From the first "~" on, reading never
  // falls behind writing, so one pass in place is enough.
  const void* first = n > 0 ? std::memchr(line, kColourMark, static_cast<size_t>(n)) : nullptr;
  if (first == nullptr) return n < 0 ? 0 : n;
  int r = static_cast<int>(static_cast<const uint8_t*>(first) - line);
  int w = r;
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
