#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using pc::cp437_to_unicode;
using pc::cp437_to_utf8;
using pc::unicode_to_cp437;

std::string hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02Xh", v);
  return buf;
}

// A strict decoder of one UTF-8 character: 0 when the bytes are not
// exactly one well-formed character.
char32_t decode_one(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  size_t n = b(0) < 0x80 ? 1 : (b(0) & 0xE0) == 0xC0 ? 2 : (b(0) & 0xF0) == 0xE0 ? 3 : 0;
  if (n == 0 || s.size() != n) return 0;
  char32_t c = n == 1 ? b(0) : n == 2 ? b(0) & 0x1F : b(0) & 0x0F;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i) & 0x3F);
  }
  const char32_t min = n == 1 ? 0 : n == 2 ? 0x80 : 0x800;
  return c < min ? 0 : c;
}

TEST(Cp437, GlyphsOfSampleBytes) {
  const struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},     {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'},
      {0x07, U'•'},     {0x0A, U'◙'}, {0x0D, U'♪'}, {0x10, U'►'},
      {0x1B, U'←'},     {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},
      {0x7E, U'~'},     {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'},
      {0xA9, U'⌐'},     {0xB0, U'░'}, {0xB3, U'│'}, {0xC9, U'╔'},
      {0xCD, U'═'},     {0xDB, U'█'}, {0xE1, U'ß'}, {0xE6, U'µ'},
      {0xF9, U'∙'},     {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(pc::cp437_to_unicode(c.byte)),
              static_cast<unsigned>(c.glyph))
        << "byte " << hex(c.byte);
  }
}

TEST(Cp437, EveryByteHasItsOwnGlyphAndRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const char32_t glyph = pc::cp437_to_unicode(b);
    EXPECT_EQ(static_cast<unsigned>(decode_one(pc::cp437_to_utf8(b))),
              static_cast<unsigned>(glyph))
        << "UTF-8 of byte " << hex(b);
    // 00h shares the blank with 20h and comes back as the space.
    EXPECT_EQ(pc::unicode_to_cp437(glyph), b == 0 ? 0x20 : b)
        << "byte " << hex(b) << " via U+" << hex(glyph);
    // No control character may reach the terminal as such.
    EXPECT_TRUE(glyph >= 0x20 && (glyph < 0x7F || glyph > 0x9F))
        << "byte " << hex(b);
  }
}

TEST(Cp437, CodePointsOutsideTheSet) {
  const struct {
    char32_t code_point;
    uint8_t byte;
  } cases[] = {
      {0x0000, 0x20},  // an empty terminal cell
      {0x007F, '?'},   {0x0080, '?'},   {0x00C0, '?'},  // À is not in the set
      {0x4E00, '?'},   {0xFFFD, '?'},   {0x1F600, '?'}, {0x10FFFF, '?'},
      {0x2501, 0xC4},  // heavy and rounded lines become light ones
      {0x256D, 0xDA},  {0x256F, 0xD9},  {0x254B, 0xC5},
      {0x03B2, 0xE1},  // beta is drawn as sharp s
      {0x03BC, 0xE6},  {0x2211, 0xE4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::unicode_to_cp437(c.code_point), c.byte)
        << "U+" << hex(c.code_point);
  }
}

}  // namespace
