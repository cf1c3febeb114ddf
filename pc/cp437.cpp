#include "pc/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pc/cp437_glyphs.h"

namespace pc {
namespace {

constexpr const std::array<char32_t, 256>& kGlyphs = pc::kCp437Glyphs;

// clang-format off
// Look-alikes that Linux programs draw with and the set lacks.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
  {0x0000, 0x20},  // an empty terminal cell
  {0x00A6, 0xB3},  // broken bar
  {0x03A9, 0xEA}, {0x2126, 0xEA},  // Greek capital omega, ohm sign
  {0x03B2, 0xE1},  // beta, drawn as sharp s on the PC
  {0x03BC, 0xE6},  // Greek mu, twin of the micro sign
  {0x2205, 0xED},  // empty set
  {0x2208, 0xEE}, {0x20AC, 0xEE},  // element of, euro sign
  {0x2211, 0xE4},  // n-ary sum
  {0x2501, 0xC4}, {0x2503, 0xB3},  // heavy lines
  {0x250F, 0xDA}, {0x2513, 0xBF}, {0x2517, 0xC0}, {0x251B, 0xD9},
  {0x2523, 0xC3}, {0x252B, 0xB4}, {0x2533, 0xC2}, {0x253B, 0xC1},
  {0x254B, 0xC5},
  {0x256D, 0xDA}, {0x256E, 0xBF}, {0x256F, 0xD9}, {0x2570, 0xC0},  // rounded
  {0x25CF, 0x07},  // black circle, drawn as the bullet
};
// clang-format on

struct Utf8 {
  char bytes[4] = {};
  uint8_t size = 0;
};

constexpr Utf8 encode(char32_t c) {
  Utf8 u;
  if (c < 0x80) {
    u.bytes[0] = static_cast<char>(c);
    u.size = 1;
  } else if (c < 0x800) {
    u.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    u.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    u.size = 2;
  } else {  // every glyph of the set lies in the Basic Multilingual Plane
    u.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    u.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    u.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    u.size = 3;
  }
  return u;
}

constexpr std::array<Utf8, 256> make_utf8() {
  std::array<Utf8, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = encode(kGlyphs[i]);
  return t;
}
constexpr std::array<Utf8, 256> kUtf8 = make_utf8();

using Reverse = std::array<std::pair<char32_t, uint8_t>,
                           256 + std::size(kAliases)>;

// Sorted by code point, stable so that of two bytes with one glyph (00h and
// 20h are both blank) the later one stays last and is the one found.
Reverse make_reverse() {
  Reverse r{};
  size_t n = 0;
  for (int i = 0; i < 256; ++i) r[n++] = {kGlyphs[i], static_cast<uint8_t>(i)};
  for (const auto& a : kAliases) r[n++] = a;
  std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) {
    return a.first < b.first;
  });
  return r;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) { return kGlyphs[byte]; }

std::string_view cp437_to_utf8(uint8_t byte) {
  const Utf8& u = kUtf8[byte];
  return {u.bytes, u.size};
}

uint8_t unicode_to_cp437(char32_t code_point) {
  static const Reverse reverse = make_reverse();
  // Of equal code points take the last: 20h wins over 00h for the blank.
  auto it = std::upper_bound(
      reverse.begin(), reverse.end(), code_point,
      [](char32_t c, const auto& e) { return c < e.first; });
  if (it == reverse.begin() || std::prev(it)->first != code_point) return '?';
  return std::prev(it)->second;
}

}  // namespace pc
