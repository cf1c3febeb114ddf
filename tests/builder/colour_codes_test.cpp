/*
 * Tests builder::convert_colour_codes, which rewrites a line in place and returns its new length.
 * It is checked against listed examples, a case that keeps length and random lines compared with
 * reference::convert_colour_codes. Bytes are compared as hex strings so a failure shows each one.
 */
#include "builder/colour_codes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference_model.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string hex(const Bytes& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) s += ' ';
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

// The conversion may shorten the line, so the buffer is cut to the returned count.
Bytes convert(const std::string& text) {
  Bytes line(text.begin(), text.end());
  const int n = builder::convert_colour_codes(line.data(), static_cast<int>(line.size()));
  line.resize(static_cast<size_t>(n));
  return line;
}

struct Case {
  std::string text;
  Bytes stored;
};

// Per the cases, "~" and the two bytes after it become a zero byte and two values: "~1F" gives 00
// 01 0F, while "~~" gives one tilde.
TEST(ConvertColourCodes, ExamplesAndEdgeCases) {
  const Case cases[] = {
      {"~1F", {0x00, 0x01, 0x0F}},
      {"~E$", {0x00, 0x0E, 0x20}},
      {"~$4", {0x00, 0x20, 0x04}},
      {"~~", {0x7E}},
      {"~~1F", {0x7E, 0x31, 0x46}},
      {"~a0", {0x00, 0x61, 0x00}},
      {"ab~", {0x61, 0x62, 0x00}},
      {"ab~7", {0x61, 0x62, 0x00, 0x07}},
      {"ab~~~", {0x61, 0x62, 0x7E, 0x00}},
      {"~70", {0x00, 0x07, 0x00}},
      {"~1F  go", {0x00, 0x01, 0x0F, 0x20, 0x20, 0x67, 0x6F}},
      {"~09~AF", {0x00, 0x00, 0x09, 0x00, 0x0A, 0x0F}},
      {"~1~x", {0x00, 0x01, 0x7E, 0x78}},  // a "~" in a colour position is a value
      {"~~~~", {0x7E, 0x7E}},
      {"x~~~1F", {0x78, 0x7E, 0x00, 0x01, 0x0F}},
      {"~af", {0x00, 0x61, 0x66}},  // lower case is no colour number
      {"~GZ", {0x00, 0x47, 0x5A}},
      {"no codes", {'n', 'o', ' ', 'c', 'o', 'd', 'e', 's'}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(convert(c.text)), hex(c.stored)) << '"' << c.text << '"';
}

// The 136 characters repeat "~1Fab" and end cut off mid-group, yet only a doubled tilde shortens
// the line.
TEST(ConvertColourCodes, KeepsLengthWithoutDoubledTilde) {
  std::string text;
  while (text.size() < 136) text += "~1Fab";
  text.resize(136);
  EXPECT_EQ(convert(text).size(), 136u);
}

TEST(ConvertColourCodes, MatchesTheStepByStepModel) {
  std::mt19937 rng(99);
  const char alphabet[] = "~~~~1F$a ";
  // Fixed seed 99. Four of the nine alphabet characters are tildes, so doubled, tripled and
  // trailing tildes are common in lines of 0 to 11 bytes.
  for (int trial = 0; trial < 5000; ++trial) {
    std::string text;
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    EXPECT_EQ(hex(convert(text)), hex(reference::convert_colour_codes(Bytes(text.begin(), text.end()))))
        << '"' << text << '"';
  }
}

}  // namespace
