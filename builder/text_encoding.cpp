#include "builder/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "pc/cp437_glyphs.h"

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

}  // namespace

int text_byte_for(char32_t c) {
  if (c < 0x80) return int(c);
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

void Utf8Scan::feed(const uint8_t* p, size_t n) {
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
          character(c, pending_, len);
          pending_n_ = 0;
          break;
        }
      }
      continue;
    }
    const uint8_t b = p[i];
    if (b < 0x80) {
      // The common case, kept fast: an ASCII run needs only its line ends
      // counted (CR, LF and CR LF each end one line).
      size_t j = i;
      while (j + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + j, 8);
        const uint64_t eof = w ^ 0x1A1A1A1A1A1A1A1AULL;
        if (((w | ((eof - 0x0101010101010101ULL) & ~eof)) & 0x8080808080808080ULL) != 0) break;
        j += 8;
      }
      while (j < n && p[j] < 0x80 && p[j] != kEndOfFile) ++j;
      if (j > i) {
        size_t lf = 0, cr = 0, pairs = 0;
        for (const uint8_t* q = p + i; (q = static_cast<const uint8_t*>(std::memchr(q, kLineFeed, size_t(p + j - q))));
             ++q)
          ++lf;
        for (const uint8_t* q = p + i;
             (q = static_cast<const uint8_t*>(std::memchr(q, kCarriageReturn, size_t(p + j - q)))); ++q) {
          ++cr;
          if (q + 1 < p + j && q[1] == kLineFeed) ++pairs;
        }
        if (after_cr_ && p[i] == kLineFeed) ++pairs;
        line_ += int64_t(lf + cr - pairs);
        after_cr_ = p[j - 1] == kCarriageReturn;
        position_ += 2;  // a byte order mark after this is no mark
      }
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
