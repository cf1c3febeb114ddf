#include "builder/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "pc/cp437_glyphs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace builder {

namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

using Reverse = std::vector<std::pair<char32_t, uint8_t>>;

const Reverse& reverse_table() {
  static const Reverse table = [] {
    Reverse r;
    for (int b = 1; b < 256; ++b) {
      if (b >= 0x20 && b < 0x7F) continue;  // ASCII maps to itself
      if (b == kLineFeed || b == kCarriageReturn || b == kFormFeed || b == kEndOfFile) continue;
      r.emplace_back(pc::kCp437Glyphs[size_t(b)], uint8_t(b));
    }
    std::sort(r.begin(), r.end());
    return r;
  }();
  return table;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// How many of the n bytes at p, from the first, are ASCII.
size_t ascii_prefix(const uint8_t* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (high != 0) return i + size_t(__builtin_ctz(unsigned(high)));
  }
#endif
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

int text_byte_for(char32_t c) {
  if (c < 0x80) return int(c);
  // Latin letters and the box and block glyphs, the characters texts mostly
  // hold, are looked up directly; 0 stands for none.
  static const std::array<uint8_t, 0x2600> near = [] {
    std::array<uint8_t, 0x2600> t{};
    for (const auto& [glyph, byte] : reverse_table())
      if (glyph < t.size() && t[glyph] == 0) t[glyph] = byte;
    return t;
  }();
  if (c < near.size()) return near[c] != 0 ? near[c] : -1;
  const Reverse& r = reverse_table();
  auto it = std::lower_bound(r.begin(), r.end(), std::make_pair(c, uint8_t(0)));
  return it != r.end() && it->first == c ? it->second : -1;
}

int decode_utf8(const uint8_t* p, size_t n, char32_t& c) {
  if (n == 0) return 0;
  const uint8_t b = p[0];
  if (b < 0x80) {
    c = b;
    return 1;
  }
  int len;
  char32_t min;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, min = 0x80, c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, min = 0x800, c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, min = 0x10000, c = b & 0x07;
  } else {
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    if (size_t(i) >= n) return 0;
    if ((p[i] & 0xC0) != 0x80) return -1;
    // The second byte already tells an overlong form, a surrogate or a
    // code point past U+10FFFF; decided here, a bad start never waits for
    // more input.
    if (i == 1 && ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F) ||
                   (b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F)))
      return -1;
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  return len;
}

void Utf8Scan::character(char32_t c, const uint8_t* bytes, int n) {
  ++position_;
  if (c == kLineFeed) {
    if (!after_cr_) ++line_;
    after_cr_ = false;
    return;
  }
  after_cr_ = c == kCarriageReturn;
  if (after_cr_) {
    ++line_;
    return;
  }
  if (n == 1) return;
  multibyte_ = true;
  if (c == kByteOrderMark && position_ == 1) return;
  if (text_byte_for(c) >= 0) return;
  if (unmapped_.empty() || unmapped_.back().line != line_) {
    if (line_ == counted_line_) return;
    if (unmapped_.size() >= kMaxListedLines) {
      ++unlisted_;
      counted_line_ = line_;
      return;
    }
    unmapped_.push_back({line_, {}});
  }
  std::string& chars = unmapped_.back().chars;
  const std::string one(reinterpret_cast<const char*>(bytes), size_t(n));
  // A line full of one character is listed once; the list stays short.
  if (chars.find(one) == std::string::npos && chars.size() < 64) chars += one;
}

int64_t count_line_ends(const uint8_t* p, size_t n, bool& after_cr) {
  int64_t ends = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == kLineFeed) {
      if (!after_cr) ++ends;
      after_cr = false;
    } else {
      after_cr = p[i] == kCarriageReturn;
      if (after_cr) ++ends;
    }
  }
  return ends;
}

// Line numbers are needed only for the lines listed, so counting waits for
// the first character that gets listed. Of what came before, the part fed
// in this call is counted here (piece holds it, from piece_after_cr on); the
// earlier part is left to add_lines.
void Utf8Scan::start_counting(const uint8_t* piece, int64_t piece_start, bool piece_after_cr, int64_t at) {
  counting_ = true;
  if (at >= piece_start) {
    uncounted_ = piece_start;
    line_ = 1 + count_line_ends(piece, size_t(at - piece_start), piece_after_cr);
  } else {
    uncounted_ = at;
    line_ = 1;
  }
}

void Utf8Scan::add_lines(int64_t line_ends) {
  for (Unmapped& u : unmapped_) u.line += line_ends;
  uncounted_ = 0;
}

// The common case, kept fast: an ASCII run needs only its line ends counted
// (CR, LF and CR LF each end one line). Returns where the run stops: a byte
// from 80h up, Ctrl+Z, or n.
size_t Utf8Scan::ascii_run(const uint8_t* p, size_t i, size_t n) {
  size_t j = i;
  if (!counting_) {
#if defined(__SSE2__)
    const __m128i eof = _mm_set1_epi8(static_cast<char>(kEndOfFile));
    for (; j + 16 <= n; j += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
      const int stop = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, eof)));
      if (stop != 0) {
        j += size_t(__builtin_ctz(unsigned(stop)));
        break;
      }
    }
#endif
    while (j < n && p[j] < 0x80 && p[j] != kEndOfFile) ++j;
    if (j > i) after_cr_ = p[j - 1] == kCarriageReturn;
    return j;
  }
#if defined(__SSE2__)
  // 32 bytes at a time; line ends are rare enough to be counted only in the
  // blocks that hold one. A CR LF pair across blocks carries the CR over.
  const __m128i eof = _mm_set1_epi8(static_cast<char>(kEndOfFile));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
  uint32_t carry = after_cr_ ? 1 : 0;
  int64_t ends = 0;
  for (; j + 32 <= n; j += 32) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 16));
    const __m128i stop = _mm_or_si128(_mm_or_si128(v0, v1),
                                      _mm_or_si128(_mm_cmpeq_epi8(v0, eof), _mm_cmpeq_epi8(v1, eof)));
    if (_mm_movemask_epi8(stop) != 0) break;
    const uint32_t crs = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, cr))) |
                         uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, cr))) << 16;
    const uint32_t lfs = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, lf))) |
                         uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, lf))) << 16;
    if ((crs | lfs | carry) == 0) continue;
    for (uint32_t m = crs | (lfs & ~((crs << 1) | carry)); m != 0; m &= m - 1) ++ends;
    carry = crs >> 31;
  }
  line_ += ends;
  after_cr_ = carry != 0;
#endif
  for (; j < n && p[j] < 0x80 && p[j] != kEndOfFile; ++j) {
    if (p[j] == kLineFeed) {
      if (!after_cr_) ++line_;
      after_cr_ = false;
    } else {
      after_cr_ = p[j] == kCarriageReturn;
      if (after_cr_) ++line_;
    }
  }
  return j;
}

void Utf8Scan::feed(const uint8_t* p, size_t n) {
  const int64_t start = fed_;
  const bool start_after_cr = after_cr_;
  fed_ += int64_t(n);
  // Whether c, about to be looked at, is one that gets listed.
  auto listed = [&](char32_t c) { return !(c == kByteOrderMark && position_ == 0) && text_byte_for(c) < 0; };
  size_t i = 0;
  while (!settled() && i < n) {
    if (pending_n_ > 0) {
      // A sequence cut by the end of the last piece.
      while (pending_n_ < 4 && i < n) {
        pending_[pending_n_++] = p[i++];
        char32_t c;
        const int len = decode_utf8(pending_, size_t(pending_n_), c);
        if (len < 0) {
          valid_ = false;
          return;
        }
        if (len > 0) {
          if (!counting_ && listed(c)) start_counting(p, start, start_after_cr, start + int64_t(i) - pending_n_);
          character(c, pending_, len);
          pending_n_ = 0;
          break;
        }
      }
      continue;
    }
    const uint8_t b = p[i];
    if (b < 0x80) {
      const size_t j = ascii_run(p, i, n);
      if (j > i) position_ += 2;  // a byte order mark after this is no mark
      i = j;
      if (i < n && p[i] == kEndOfFile) {
        ended_ = true;
        return;
      }
      continue;
    }
    char32_t c;
    const int len = decode_utf8(p + i, n - i, c);
    if (len < 0) {
      valid_ = false;
      return;
    }
    if (len == 0) {
      pending_n_ = int(n - i);
      std::copy(p + i, p + n, pending_);
      return;
    }
    if (!counting_ && listed(c)) start_counting(p, start, start_after_cr, start + int64_t(i));
    character(c, p + i, len);
    i += size_t(len);
  }
}

int Utf8TextSource::read(uint8_t* buf, int cap) {
  if (cap <= 0) return 0;
  for (;;) {
    if (ended_) {
      // What is left: a sequence the input cut short stands for one
      // substitute per byte; anything after it is read as usual.
      int out = 0, i = 0;
      while (i < pending_n_ && out < cap) {
        char32_t c;
        const int len = decode_utf8(pending_ + i, size_t(pending_n_ - i), c);
        const int b = len > 0 ? text_byte_for(c) : -1;
        buf[out++] = b < 0 ? kSubstitute : uint8_t(b);
        i += len > 0 ? len : 1;
      }
      std::copy(pending_ + i, pending_ + pending_n_, pending_);
      pending_n_ -= i;
      return out;
    }
    // Every character gives one byte, so what is read fits in cap.
    in_.resize(size_t(cap) + 4);
    std::copy(pending_, pending_ + pending_n_, in_.begin());
    const int want = std::max(cap - pending_n_, 1);
    const int r = inner_.read(in_.data() + pending_n_, want);
    if (r < 0) return r;
    if (r == 0) {
      ended_ = true;
      continue;
    }
    const size_t have = size_t(pending_n_ + r);
    pending_n_ = 0;
    size_t i = 0;
    int out = 0;
    while (i < have && out < cap) {
      if (in_[i] < 0x80) {
        const size_t run = ascii_prefix(in_.data() + i, std::min(have - i, size_t(cap - out)));
        std::copy_n(in_.data() + i, run, buf + out);
        i += run;
        out += int(run);
        started_ = true;
        continue;
      }
      char32_t c;
      const int len = decode_utf8(in_.data() + i, have - i, c);
      if (len == 0) {
        pending_n_ = int(have - i);
        std::copy(in_.begin() + std::ptrdiff_t(i), in_.begin() + std::ptrdiff_t(have), pending_);
        break;
      }
      if (len < 0) {
        buf[out++] = kSubstitute;
        ++i;
        started_ = true;
        continue;
      }
      i += size_t(len);
      if (!started_) {
        started_ = true;
        if (c == kByteOrderMark) continue;
      }
      const int b = text_byte_for(c);
      buf[out++] = b < 0 ? kSubstitute : uint8_t(b);
    }
    if (pending_n_ == 0 && i < have) {
      // A cap smaller than a cut sequence: the rest waits for the next call.
      pending_n_ = int(have - i);
      std::copy(in_.begin() + std::ptrdiff_t(i), in_.begin() + std::ptrdiff_t(have), pending_);
    }
    if (out > 0) return out;
  }
}

std::string field_to_cp437(std::string_view text, std::string* unmapped) {
  Utf8Scan scan;
  scan.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!scan.is_utf8() || text.find('\x1a') != std::string_view::npos) return std::string(text);
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    const int len = decode_utf8(p + i, text.size() - i, c);
    const int b = text_byte_for(c);
    if (b < 0 && unmapped != nullptr) unmapped->append(text.substr(i, size_t(len)));
    out.push_back(char(b < 0 ? kSubstitute : b));
    i += size_t(len);
  }
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const uint8_t b = uint8_t(ch);
    append_utf8(out, b >= 0x20 && b < 0x7F ? char32_t(b) : pc::kCp437Glyphs[b]);
  }
  return out;
}

}  // namespace builder
