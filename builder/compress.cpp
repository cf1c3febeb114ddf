#include "builder/compress.h"

#include <algorithm>
#include <cstring>


#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace builder {
namespace {

constexpr uint8_t kSpace = 0x20;

// Encoding is four edits of a working copy, in order: FFh to space, space
// runs, repeat runs with escapes, space pairs. Each edit touches only bytes at
// or after its position and looks at most two bytes ahead, so all four fold
// into one left-to-right pass over the line, item by item:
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
// An item depends only on the line and on the last byte written, so the pass
// can stop and resume at any item boundary.
bool is_space(uint8_t c) { return c == kSpace || c == kSpaceRun; }

// Where the run from line[from] of bytes equal to c ends (for a space: of
// spaces and FFh); n at the latest. Looks at whole blocks of 16 bytes, up to
// line[n + 15].
int run_end(const uint8_t* line, int n, int from, uint8_t c) {
#if defined(__SSE2__)
  const bool space = is_space(c);
  const __m128i want = _mm_set1_epi8(static_cast<char>(space ? kSpace : c));
  const __m128i also = _mm_set1_epi8(static_cast<char>(space ? kSpaceRun : c));
  for (int k = from; k < n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k));
    const uint32_t same = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, want), _mm_cmpeq_epi8(v, also))));
    if (same != 0xFFFF) return std::min(k + __builtin_ctz(~same), n);
  }
  return n;
#else
  const bool space = is_space(c);
  int k = from;
  while (k < n && (space ? is_space(line[k]) : line[k] == c)) ++k;
  return k;
#endif
}

// Encodes the item at line[i] and returns the position after it.
int encode_item(const uint8_t* line, int n, int i, uint8_t* out, int& o) {
  const uint8_t c = line[i];
  if (is_space(c)) {
    const int run = run_end(line, n, i + 1, c) - i;
    if (run >= 3) {
      out[o++] = kSpaceRun;
      out[o++] = static_cast<uint8_t>(run);
      return i + run;
    }
    const int j = i + run;  // the byte after the spaces
    bool may_pair = o == 0 || (out[o - 1] != kSpaceRun && out[o - 1] != kRepeatRun);
    if (run == 2) {
      if (j < n && may_pair) {
        out[o++] = static_cast<uint8_t>(kSpace + kPairBase);
        return j;
      }
      out[o++] = kSpace;
      may_pair = true;
    }
    const bool literal_follows =
        j + 1 < n && line[j] < 0x7C &&
        !(j + 2 < n && line[j + 1] == line[j] && line[j + 2] == line[j]);
    if (may_pair && literal_follows) {
      out[o++] = static_cast<uint8_t>(line[j] + kPairBase);
      return j + 1;
    }
    out[o++] = kSpace;
    return j;
  }
  if (i + 2 < n && line[i + 1] == c && line[i + 2] == c) {
    const int run = run_end(line, n, i + 3, c) - i;
    out[o++] = kRepeatRun;
    out[o++] = static_cast<uint8_t>(run);
    out[o++] = c;
    return i + run;
  }
  if (c >= 0x80) out[o++] = kEscape;
  out[o++] = c;
  return i + 1;
}

int encode_items(const uint8_t* line, int n, uint8_t* out, int give_up) {
  int o = 0;
  for (int i = 0; i < n && o <= give_up;) i = encode_item(line, n, i, out, o);
  return o;
}

#if defined(__SSE2__)
// Low `count` bits set, count clamped to 0..16.
uint32_t low_bits(int count) { return (1u << std::clamp(count, 0, 16)) - 1; }

// For each 8-bit mask: the positions of its set bits, in order, and their
// count; what a shuffle needs to pack the bytes a mask keeps.
struct PackTable {
  uint8_t from[256][8];
  uint8_t count[256];
};

constexpr PackTable make_pack_table() {
  PackTable t{};
  for (int mask = 0; mask < 256; ++mask) {
    int k = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (mask & (1 << bit)) t.from[mask][k++] = static_cast<uint8_t>(bit);
    }
    t.count[mask] = static_cast<uint8_t>(k);
  }
  return t;
}

constexpr PackTable kPack = make_pack_table();

// Ordinary text is mostly bytes that stay as they are and lone spaces that
// pair with the letter after them. Sixteen positions at a time are checked
// for anything else; the items before the first exception are written by
// dropping the spaces and adding 80h to the bytes after them, and the
// exception goes through encode_item. While nothing else turns up the blocks
// follow each other 16 bytes apart, so that the next one can be loaded before
// this one is done; a space pairing at a block's last position is written
// with it, and the byte it takes is skipped in the next block.
__attribute__((target("ssse3"))) int encode_blocks(const uint8_t* line, int n, uint8_t* out,
                                                   int give_up) {
  const __m128i space_byte = _mm_set1_epi8(kSpace);
  int o = 0;
  int i = 0;
  uint32_t taken = 0;  // 1 when the block's first byte was paired already
  while (i < n && o <= give_up) {
    const uint8_t* src = line + i;
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3));
    const __m128i e12 = _mm_cmpeq_epi8(v1, v2);
    const uint32_t run0 = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(v0, v1), e12));
    const uint32_t run1 = _mm_movemask_epi8(_mm_and_si128(e12, _mm_cmpeq_epi8(v2, v3)));
    const __m128i spaces = _mm_cmpeq_epi8(v0, space_byte);
    const uint32_t space = _mm_movemask_epi8(spaces);
    const uint32_t high = _mm_movemask_epi8(v0);  // 80h and above, FFh included
    // The next byte lies in 21h..7Bh: shifted by 5Fh that range, and only it,
    // lands on -128..-38.
    const uint32_t pairable_next = _mm_movemask_epi8(
        _mm_cmplt_epi8(_mm_add_epi8(v1, _mm_set1_epi8(0x5F)), _mm_set1_epi8(-37)));

    // A space pairs only when the byte after it is a literal below 7Ch that
    // starts no run and two bytes follow the space. (That the byte written
    // before it is not FDh or FFh holds within a block; across encode_item,
    // see below.) A paired byte therefore never counts as odd itself.
    const int rem = n - i;
    uint32_t odd = high | run0 | (space & (~pairable_next | run1));
    if (rem < 16 + 3) {  // the checks look up to three bytes ahead
      const uint32_t two_follow = low_bits(rem - 2);
      odd = (high | (run0 & two_follow) |
             (space & (~pairable_next | ~two_follow | (run1 & low_bits(rem - 3))))) &
            low_bits(rem);
    }
    odd &= ~taken;

    const int take = odd ? __builtin_ctz(odd) : std::min(rem, 16);
    const uint32_t keep = ~space & ((1u << take) - 1) & ~taken;
    const uint32_t pairs_last = take == 16 ? space >> 15 : 0;
    const __m128i paired = _mm_add_epi8(
        v0, _mm_and_si128(_mm_slli_si128(spaces, 1), _mm_set1_epi8(static_cast<char>(kPairBase))));
    const __m128i from = _mm_add_epi8(
        _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.from[keep & 0xFF])),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.from[keep >> 8]))),
        _mm_set_epi8(8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m128i packed = _mm_shuffle_epi8(paired, from);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), packed);
    o += kPack.count[keep & 0xFF];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), _mm_unpackhi_epi64(packed, packed));
    o += kPack.count[keep >> 8];
    out[o] = static_cast<uint8_t>(src[16] + kPairBase);
    o += static_cast<int>(pairs_last);
    if (!odd) {
      i += take;
      taken = pairs_last;
      continue;
    }
    i = encode_item(line, n, i + take, out, o);
    // Only encode_item writes FDh or FFh last; a space after it goes the
    // same way, since it must not pair.
    if (i < n && line[i] == kSpace && (out[o - 1] | 2) == kSpaceRun) {
      i = encode_item(line, n, i, out, o);
    }
    taken = 0;
  }
  return o;
}

bool processor_has_blocks() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

int encode(const uint8_t* line, int n, uint8_t* out, int give_up, Encoder encoder) {
  return encoder == Encoder::best && processor_has_blocks() ? encode_blocks(line, n, out, give_up)
                                                            : encode_items(line, n, out, give_up);
}
#else
bool processor_has_blocks() { return false; }

int encode(const uint8_t* line, int n, uint8_t* out, int give_up, Encoder) {
  return encode_items(line, n, out, give_up);
}
#endif

}  // namespace

bool block_encoder_available() { return processor_has_blocks(); }

int store_line(const uint8_t* line, int n, uint8_t* out, bool& compressed, Encoder encoder) {
  // Once the copy is longer than the line could keep, it is refused anyway.
  const int len = encode(line, n, out, std::min(n, static_cast<int>(kMaxCompressed)), encoder);
  compressed = len <= n && len <= kMaxCompressed;
  if (compressed) return len;
  std::memcpy(out, line, static_cast<size_t>(n));
  return n;
}

void compress_line(const uint8_t* line, int n, StoredLine& out, Encoder encoder) {
  if (n < 0) n = 0;
  if (n > kMaxPlain) n = kMaxPlain;

  uint8_t padded[kMaxPlain + kLinePadAfter] = {};
  std::memcpy(padded, line, static_cast<size_t>(n));
  uint8_t b[kStoreRoom];
  out.length = store_line(padded, n, b, out.compressed, encoder);
  std::memcpy(out.bytes, b, static_cast<size_t>(out.length));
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
