#include "builder/compress.h"

#include <cstring>

namespace builder {
namespace {

constexpr uint8_t kSpace = 0x20;
// Escapes can double a line of 136 bytes of 80h and above; nothing else grows.
constexpr int kWorkSize = 2 * kMaxPlain;

// Encoding is four edits of a working copy, in order: FFh to space, space
// runs, repeat runs with escapes, space pairs. Each edit touches only bytes at
// or after its position and looks at most two bytes ahead, so all four fold
// into one left-to-right pass over the line:
//  - FFh counts as a space; three or more spaces become FFh, count.
//  - Three or more equal other bytes become FDh, count, byte; other bytes of
//    80h and above get the escape FCh. The space-run edit changes only
//    spaces, so a non-space byte equals the two after it in the working copy
//    exactly when it does in the line.
//  - Spaces left over come in ones and twos. A space pairs with the byte
//    after it (which becomes that byte + 80h) when that byte is a literal
//    below 7Ch, at least two bytes follow the space, and the byte written
//    before it is not FFh or FDh. The byte after a lone space is the next
//    line byte, a literal unless it starts a repeat run (FDh) or is escaped
//    (FCh); since every line byte yields at least one byte, "two follow" means
//    one more line byte after it. The first of two spaces pairs with the
//    second whenever anything follows them.
bool is_space(uint8_t c) { return c == kSpace || c == kSpaceRun; }

int encode(const uint8_t* line, int n, uint8_t* out) {
  int o = 0;
  int i = 0;
  while (i < n) {
    const uint8_t c = line[i];
    if (is_space(c)) {
      int run = 1;
      while (i + run < n && is_space(line[i + run])) ++run;
      if (run >= 3) {
        out[o++] = kSpaceRun;
        out[o++] = static_cast<uint8_t>(run);
        i += run;
        continue;
      }
      const int j = i + run;  // the byte after the spaces
      bool may_pair = o == 0 || (out[o - 1] != kSpaceRun && out[o - 1] != kRepeatRun);
      if (run == 2) {
        if (j < n && may_pair) {
          out[o++] = static_cast<uint8_t>(kSpace + kPairBase);
          i = j;
          continue;
        }
        out[o++] = kSpace;
        may_pair = true;
      }
      const bool literal_follows =
          j + 1 < n && line[j] < 0x7C &&
          !(j + 2 < n && line[j + 1] == line[j] && line[j + 2] == line[j]);
      if (may_pair && literal_follows) {
        out[o++] = static_cast<uint8_t>(line[j] + kPairBase);
        i = j + 1;
      } else {
        out[o++] = kSpace;
        i = j;
      }
    } else if (i + 2 < n && line[i + 1] == c && line[i + 2] == c) {
      int run = 3;
      while (i + run < n && line[i + run] == c) ++run;
      out[o++] = kRepeatRun;
      out[o++] = static_cast<uint8_t>(run);
      out[o++] = c;
      i += run;
    } else {
      if (c >= 0x80) out[o++] = kEscape;
      out[o++] = c;
      ++i;
    }
  }
  return o;
}

}  // namespace

void compress_line(const uint8_t* line, int n, StoredLine& out) {
  if (n < 0) n = 0;
  if (n > kMaxPlain) n = kMaxPlain;

  uint8_t b[kWorkSize];
  const int len = encode(line, n, b);

  if (len <= n && len <= kMaxCompressed) {
    std::memcpy(out.bytes, b, static_cast<size_t>(len));
    out.length = len;
    out.compressed = true;
  } else {
    std::memcpy(out.bytes, line, static_cast<size_t>(n));
    out.length = n;
    out.compressed = false;
  }
}

int expand_line(const uint8_t* stored, int n, uint8_t* out, int cap) {
  int o = 0;
  int i = 0;
  auto put = [&](uint8_t c, int count) {
    for (int k = 0; k < count && o < cap; ++k) out[o++] = c;
  };
  while (i < n && o < cap) {
    const uint8_t b = stored[i];
    if (b < kPairBase) {
      put(b, 1);
      i += 1;
    } else if (b < kEscape) {
      put(kSpace, 1);
      put(static_cast<uint8_t>(b - kPairBase), 1);
      i += 1;
    } else if (b == kEscape) {
      if (i + 1 >= n) break;
      put(stored[i + 1], 1);
      i += 2;
    } else if (b == kSpaceRun) {
      if (i + 1 >= n) break;
      put(kSpace, stored[i + 1]);
      i += 2;
    } else {  // FDh, FEh
      if (i + 2 >= n) break;
      put(stored[i + 2], stored[i + 1]);
      i += 3;
    }
  }
  return o;
}

}  // namespace builder
