/*
 * Prepares a loose file for display as a plain text. Any file holding a zero byte is rejected.
 * Well-formed UTF-8 with characters beyond ASCII is decoded and mapped to code page 437 through
 * pc::unicode_to_cp437. Every LF that lacks a CR before it gets one.
 */
#include "viewer/text_file.h"

#include <algorithm>

#include "pc/cp437.h"

namespace viewer {

namespace {
// The code points of well-formed UTF-8, or false.
bool decode_utf8(const std::vector<uint8_t>& in, std::vector<char32_t>& out) {
  for (size_t i = 0; i < in.size();) {
    const uint8_t b = in[i];
    // The lead byte tells how many continuation bytes follow: 110xxxxx one, 1110xxxx two, 11110xxx
    // three. A stray continuation byte, or 0xF8 and above, gives -1.
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // Rejects a sequence cut off by the end of the input, such as lead 0xE2 with only one byte
    // left after it.
    if (more < 0 || in.size() - i <= size_t(more)) return false;
    // 0x3F >> more keeps the payload bits of the lead byte: five for a two-byte form, four for
    // three bytes, three for four.
    char32_t cp = more == 0 ? b : char32_t(b & (0x3F >> more));
    for (int k = 1; k <= more; ++k) {
      const uint8_t c = in[i + size_t(k)];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms (C0 80 for U+0000), values past U+10FFFF and UTF-16 surrogates all make the
    // input not well-formed.
    if (cp < kSmallest[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    out.push_back(cp);
    i += size_t(more) + 1;
  }
  return true;
}
}  // namespace

bool text_to_cp437(std::vector<uint8_t>& bytes) {
  if (std::find(bytes.begin(), bytes.end(), uint8_t(0)) != bytes.end()) return false;
  // Pure ASCII reads the same in both encodings and is left as it is.
  if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; })) return true;
  std::vector<char32_t> code_points;
  if (!decode_utf8(bytes, code_points)) return true;  // code page 437 as it stands
  std::vector<uint8_t> out;
  out.reserve(code_points.size());
  for (size_t i = 0; i < code_points.size(); ++i) {
    const char32_t cp = code_points[i];
    // A byte order mark is dropped only at the very start.
    if (i == 0 && cp == 0xFEFF) continue;
    out.push_back(cp < 0x80 ? uint8_t(cp) : pc::unicode_to_cp437(cp));
  }
  bytes = std::move(out);
  return true;
}

void to_dos_line_ends(std::vector<uint8_t>& bytes) {
  // Lone LFs are counted first, so a text already in CR LF form is never copied and the copy is
  // reserved once.
  size_t lone = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ++lone;
  if (lone == 0) return;
  std::vector<uint8_t> out;
  out.reserve(bytes.size() + lone);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out.push_back('\r');
    out.push_back(bytes[i]);
  }
  bytes = std::move(out);
}

}  // namespace viewer
