#include "builder/compress.h"

#include <cstring>

namespace builder {
namespace {

constexpr uint8_t kSpace = 0x20;
// Escapes can double a line of 136 bytes of 80h and above; nothing else grows.
constexpr int kWorkSize = 2 * kMaxPlain;

// Each pass below reads the copy left to right and writes the next copy, which
// is what the in-place edits of the format amount to: every edit affects only
// bytes at or after the current position, and the conditions of later edits
// look at the bytes already written (before) or not yet read (after).

// Space runs: three or more spaces become FFh, count.
int fold_space_runs(const uint8_t* in, int n, uint8_t* out) {
  int o = 0;
  int i = 0;
  while (i < n) {
    if (in[i] != kSpace) {
      out[o++] = in[i++];
      continue;
    }
    int run = 1;
    while (i + run < n && in[i + run] == kSpace) ++run;
    if (run >= 3) {
      out[o++] = kSpaceRun;
      out[o++] = static_cast<uint8_t>(run);
    } else {
      for (int k = 0; k < run; ++k) out[o++] = kSpace;
    }
    i += run;
  }
  return o;
}

// Repeat runs of three or more equal bytes, and escapes for bytes of 80h and
// above that are not part of a run. Space-run items are stepped over whole.
int fold_repeats_and_escape(const uint8_t* in, int n, uint8_t* out) {
  int o = 0;
  int i = 0;
  while (i < n) {
    const uint8_t c = in[i];
    if (c == kSpaceRun) {
      out[o++] = c;
      if (i + 1 < n) out[o++] = in[i + 1];
      i += 2;
      continue;
    }
    if (i + 2 < n && in[i + 1] == c && in[i + 2] == c) {
      int run = 3;
      while (i + run < n && in[i + run] == c) ++run;
      out[o++] = kRepeatRun;
      out[o++] = static_cast<uint8_t>(run);
      out[o++] = c;
      i += run;
      continue;
    }
    if (c >= 0x80) out[o++] = kEscape;
    out[o++] = c;
    ++i;
  }
  return o;
}

// Space pairs: a space and a following byte below 7Ch become that byte + 80h,
// unless the space is one of the last two bytes or follows FFh or FDh (which
// guards a count byte of 20h).
int fold_space_pairs(const uint8_t* in, int n, uint8_t* out) {
  if (n < 3) {
    std::memcpy(out, in, static_cast<size_t>(n));
    return n;
  }
  int o = 0;
  int i = 0;
  while (i < n) {
    const uint8_t c = in[i];
    const bool pairs = c == kSpace && n - i - 1 >= 2 && in[i + 1] < 0x7C &&
                       (o == 0 || (out[o - 1] != kSpaceRun && out[o - 1] != kRepeatRun));
    if (pairs) {
      out[o++] = static_cast<uint8_t>(in[i + 1] + kPairBase);
      i += 2;
    } else {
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

  uint8_t a[kWorkSize];
  uint8_t b[kWorkSize];
  for (int i = 0; i < n; ++i) a[i] = line[i] == 0xFF ? kSpace : line[i];
  int len = fold_space_runs(a, n, b);
  len = fold_repeats_and_escape(b, len, a);
  len = fold_space_pairs(a, len, b);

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
