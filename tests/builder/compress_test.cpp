/*
 * Tests builder::compress_line and builder::expand_line, the stored form of document lines. They
 * are checked against fixed cases, the limits of the rule that keeps a line plain, a reference
 * model and the help page. StoredLine carries the bytes, their length, a compressed flag and
 * length_word, which the cases show as negative for compressed lines and positive for plain ones.
 * Random lines go through both encoders and must match reference::compress byte for byte. When
 * compressed, they must also expand back to the input, with FFh read as space.
 */
#include "builder/compress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include <random>
#include <string>
#include <vector>

#include "builder/generator.h"
#include "builder/help_page.h"
#include "reference_model.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string hex(const uint8_t* p, int n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
std::string hex(const Bytes& b) { return hex(b.data(), static_cast<int>(b.size())); }

// Building from s and n keeps embedded zero bytes. Literals such as "a\xFF" "b" are split so the b
// is not read as a further hex digit of the escape.
Bytes operator""_b(const char* s, size_t n) { return Bytes(s, s + n); }

Bytes repeat(uint8_t c, int n) { return Bytes(static_cast<size_t>(n), c); }
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct CompressCase {
  const char* name;
  Bytes line;
  Bytes stored;
  int word;
};

// Each case gives the input, the expected stored bytes and the length word. For example, "ab cd"
// stores four bytes 61 62 E3 64 and its word is -4, negative because it is compressed.
TEST(CompressLine, ExamplesAndEdgeCases) {
  const CompressCase cases[] = {
      {"Hello world", "Hello world"_b, {0x48, 0x65, 0x6C, 0x6C, 0x6F, 0xF7, 0x6F, 0x72, 0x6C, 0x64}, -10},
      {"ab cd", "ab cd"_b, {0x61, 0x62, 0xE3, 0x64}, -4},
      {"space before the last byte", "a b"_b, {0x61, 0x20, 0x62}, -3},
      {"five spaces, Title", "     Title"_b, {0xFF, 0x05, 0x54, 0x69, 0x74, 0x6C, 0x65}, -7},
      {"x, three spaces, y", "x   y"_b, {0x78, 0xFF, 0x03, 0x79}, -4},
      {"A, two spaces, B", "A  B"_b, {0x41, 0xA0, 0x42}, -3},
      {"five equal signs", "====="_b, {0xFD, 0x05, 0x3D}, -3},
      {"ten CDh", repeat(0xCD, 10), {0xFD, 0x0A, 0xCD}, -3},
      {"caf 82h stays plain", "caf\x82"_b, {0x63, 0x61, 0x66, 0x82}, +4},
      {"see page 5", "see page 5"_b, {0x73, 0x65, 0x65, 0xF0, 0x61, 0x67, 0x65, 0x20, 0x35}, -9},
      {"one byte", "x"_b, {0x78}, -1},
      {"two bytes", "xy"_b, {0x78, 0x79}, -2},
      {"one high byte only grows", "\xB0"_b, {0xB0}, +1},
      {"32 spaces then xy: count 20h is no space", cat(repeat(' ', 32), "xy"_b), {0xFF, 0x20, 0x78, 0x79}, -4},
      {"FFh compressed reads as space", "a\xFF" "b"_b, {0x61, 0x20, 0x62}, -3},
      {"FFh kept when plain", "\xB0\xFF"_b, {0xB0, 0xFF}, +2},
      {"FFh joins a space run", "a \xFF z"_b, {0x61, 0xFF, 0x03, 0x7A}, -4},
      {"space, vertical bar, c", "a |c"_b, {0x61, 0x20, 0x7C, 0x63}, -4},
      {"two spaces before the vertical bar", "a  |c"_b, {0x61, 0xA0, 0x7C, 0x63}, -4},
      {"space before right brace", "a }c"_b, {0x61, 0x20, 0x7D, 0x63}, -4},
      {"space before tilde", "a ~c"_b, {0x61, 0x20, 0x7E, 0x63}, -4},
      {"space before DEL", "a \x7F" "c"_b, {0x61, 0x20, 0x7F, 0x63}, -4},
      {"space before 7Bh pairs", "a {c"_b, {0x61, 0xFB, 0x63}, -3},
      {"space before a zero byte pairs", Bytes{'a', ' ', 0, 'c'}, {0x61, 0x80, 0x63}, -3},
      {"run of three high bytes gets no escape", "\xCD\xCD\xCD"_b, {0xFD, 0x03, 0xCD}, -3},
      {"space after the FDh character of a run", "\xFD\xFD\xFD ab"_b, {0xFD, 0x03, 0xFD, 0x20, 0x61, 0x62}, -6},
      {"space before a repeat run", "a bbb"_b, {0x61, 0x20, 0xFD, 0x03, 0x62}, -5},
      {"pair next to a space run", "a b   c"_b, {0x61, 0xE2, 0xFF, 0x03, 0x63}, -5},
      {"zero bytes repeat", Bytes{0, 0, 0, 0}, {0xFD, 0x04, 0x00}, -3},
      {"two runs meet", "aaabbb"_b, {0xFD, 0x03, 0x61, 0xFD, 0x03, 0x62}, -6},
      {"135 spaces then x", cat(repeat(' ', 135), "x"_b), {0xFF, 0x87, 0x78}, -3},
      {"136 equal bytes", repeat('x', 136), {0xFD, 0x88, 0x78}, -3},
  };
  for (const auto& c : cases) {
    builder::StoredLine out;
    builder::compress_line(c.line.data(), static_cast<int>(c.line.size()), out);
    EXPECT_EQ(hex(out.bytes, out.length), hex(c.stored)) << c.name;
    EXPECT_EQ(out.length_word(), c.word) << c.name;
  }
}

TEST(CompressLine, KeepRuleAtTheLimits) {
  // 136 bytes, no spaces, no three equal in a row: copy as long as the line
  // but above 128, so plain.
  Bytes distinct;
  // Cycling through 90 printable bytes from '!' gives no space and no three equal bytes in a row.
  for (int i = 0; i < 136; ++i) distinct.push_back(static_cast<uint8_t>('!' + (i % 90)));
  builder::StoredLine out;
  builder::compress_line(distinct.data(), 136, out);
  // A positive word of 136 means the line is stored plain, byte for byte.
  EXPECT_EQ(out.length_word(), 136);
  EXPECT_EQ(hex(out.bytes, out.length), hex(distinct));

  // 128 such bytes: copy of exactly 128, as long as the line: compressed.
  builder::compress_line(distinct.data(), 128, out);
  EXPECT_EQ(out.length_word(), -128);

  // 136 high bytes: the working copy doubles to 272 before being refused.
  Bytes high;
  // Alternating 80h and 81h avoids repeat runs, so the test sees only the growth from high bytes.
  for (int i = 0; i < 136; ++i) high.push_back(static_cast<uint8_t>(0x80 + (i % 2)));
  builder::compress_line(high.data(), 136, out);
  EXPECT_EQ(out.length_word(), 136);
  EXPECT_EQ(hex(out.bytes, out.length), hex(high));
}

struct ExpandCase {
  const char* name;
  Bytes stored;
  int cap;
  Bytes line;
};

// The cases show that an item cut off at the end of the input is dropped, zero counts yield
// nothing and output stops at cap even mid-item.
TEST(ExpandLine, DecodesItemsAndSurvivesBadInput) {
  const ExpandCase cases[] = {
      {"80h is space and zero byte", {0x80}, 100, {0x20, 0x00}},
      {"A0h is two spaces", {0xA0}, 100, {0x20, 0x20}},
      {"FBh is space and 7Bh", {0xFB}, 100, {0x20, 0x7B}},
      {"escape", {0xFC, 0xFF, 0xFC, 0x41}, 100, {0xFF, 0x41}},
      {"repeat run", {0xFD, 0x04, 0xCD}, 100, repeat(0xCD, 4)},
      {"FEh reads like FDh", {0xFE, 0x03, 0x2A}, 100, "***"_b},
      {"space run", {0x61, 0xFF, 0x05, 0x62}, 100, "a     b"_b},
      {"count bytes are not item starts", {0xFF, 0xFD, 0xFD, 0xFF, 0x41}, 600,
       cat(repeat(' ', 253), repeat('A', 255))},
      {"zero counts give nothing", {0xFF, 0x00, 0xFD, 0x00, 0x41, 0x42}, 100, "B"_b},
      {"escape cut off", {0x41, 0xFC}, 100, "A"_b},
      {"space run cut off", {0x41, 0xFF}, 100, "A"_b},
      {"repeat run cut off", {0x41, 0xFD, 0x05}, 100, "A"_b},
      {"output stops at cap", {0xFF, 0x88, 0x41}, 10, repeat(' ', 10)},
      {"pair cut by cap", {0x41, 0xE2}, 2, "A "_b},
      {"cap 0", {0x41}, 0, {}},
      {"empty input", {}, 10, {}},
  };
  for (const auto& c : cases) {
    // 600 bytes covers the largest case, 253 spaces plus 255 A's.
    uint8_t out[600];
    const int n = builder::expand_line(c.stored.data(), static_cast<int>(c.stored.size()), out, c.cap);
    EXPECT_EQ(hex(out, n), hex(c.line)) << c.name;
  }
}

// Random prepared lines: not blank, no trailing spaces, at most 136 bytes,
// drawn from an alphabet that makes every item likely.
Bytes random_prepared_line(std::mt19937& rng) {
  // Space appears four times so space runs are likely, beside bytes the cases above show encoded
  // specially.
  static const uint8_t alphabet[] = {' ', ' ', ' ', ' ', 'a', 'b', '=', '|', '}', '~', 0x7F,
                                     0x00, 0x20, 0x7B, 0x80, 0xCD, 0xFC, 0xFD, 0xFE, 0xFF};
  std::uniform_int_distribution<int> length(1, 136);
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<int> run(1, 40);
  Bytes line;
  const int n = length(rng);
  while (static_cast<int>(line.size()) < n) {
    const uint8_t c = alphabet[pick(rng)];
    // One draw in four repeats its byte 1 to 40 times, making repeat runs.
    const int times = rng() % 4 == 0 ? run(rng) : 1;
    for (int k = 0; k < times && static_cast<int>(line.size()) < n; ++k) line.push_back(c);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.empty() || builder::is_blank(line.data(), static_cast<int>(line.size()))) line.push_back('z');
  return line;
}

// Prose: words and single spaces for long stretches (what the encoder's
// block path takes), with now and then a double space, a rule, a high byte
// or a stored colour code, anywhere in the line.
Bytes random_prose_line(std::mt19937& rng) {
  // A rare group is drawn one time in twelve, so most of the line is short words with single
  // spaces.
  static const char* words[] = {"the", "a", "document", "x", "of", "pages", "to", "z7"};
  static const Bytes rare[] = {{' '}, {'-', '-', '-', '-'}, {0xC4}, {0x00, 0x0E, 0x01}, {0xFF}, {'|'}, {'}'}};
  std::uniform_int_distribution<int> length(1, 136);
  const int n = length(rng);
  Bytes line;
  while (static_cast<int>(line.size()) < n) {
    if (rng() % 12 == 0) {
      const Bytes& r = rare[rng() % std::size(rare)];
      line.insert(line.end(), r.begin(), r.end());
    } else {
      const char* w = words[rng() % std::size(words)];
      line.insert(line.end(), w, w + std::strlen(w));
      line.push_back(' ');
    }
  }
  // Cutting to n may split a word or a rare group, so they can also end the line.
  line.resize(static_cast<size_t>(n));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.empty() || builder::is_blank(line.data(), static_cast<int>(line.size()))) line.push_back('z');
  return line;
}

// Both encoders (sixteen positions at a time, item by item) must give the
// model's bytes.
void check_random_lines(builder::Encoder encoder) {
  // Fixed seed 1234. Trials alternate prose and prepared lines, so each kind gets 20000.
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 40000; ++trial) {
    const Bytes line = trial % 2 ? random_prose_line(rng) : random_prepared_line(rng);
    builder::StoredLine out;
    builder::compress_line(line.data(), static_cast<int>(line.size()), out, encoder);

    const auto model = reference::compress(line);
    // ASSERT stops at the first mismatch so one bad line is not followed by thousands of failures.
    ASSERT_EQ(hex(out.bytes, out.length), hex(model.bytes)) << "line " << hex(line);
    ASSERT_EQ(out.compressed, model.compressed) << "line " << hex(line);

    Bytes expected = line;
    Bytes got(out.bytes, out.bytes + out.length);
    if (out.compressed) {
      // A compressed FFh reads back as a space, per the case "FFh compressed reads as space", so
      // the expected line is adjusted before comparing.
      for (auto& b : expected) {
        if (b == 0xFF) b = ' ';
      }
      // A compressed line never exceeds 128 stored bytes; longer results are kept plain.
      ASSERT_LE(out.length, 128);
      uint8_t buf[builder::kMaxPlain];
      got.assign(buf, buf + builder::expand_line(out.bytes, out.length, buf, builder::kMaxPlain));
    }
    ASSERT_EQ(hex(got), hex(expected)) << "line " << hex(line);
  }
}

TEST(CompressLine, RoundTripsAndMatchesTheStepByStepModel) {
  // Encoder::best uses the block encoder only where block_encoder_available says so; otherwise
  // both passes run the item encoder, and the trace names which one ran.
  for (builder::Encoder encoder : {builder::Encoder::best, builder::Encoder::items}) {
    const bool blocks = encoder == builder::Encoder::best && builder::block_encoder_available();
    SCOPED_TRACE(blocks ? "block encoder" : "item encoder");
    check_random_lines(encoder);
  }
}

// Expected length words per help line; the sixteen lines take 950 plain bytes and 603 stored.
TEST(CompressLine, HelpPageCompressesTo603Bytes) {
  const int expected[builder::kHelpPageLines] = {-33, -43, -31, -39, -43, -40, -26, -42,
                                                 -40, -49, -54, -45, -57, -37, 0,   -24};
  int total = 0;
  int plain = 0;
  for (int i = 0; i < builder::kHelpPageLines; ++i) {
    const auto text = builder::help_page_lines()[static_cast<size_t>(i)];
    builder::StoredLine out;
    builder::prepare_line(reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<int>(text.size()), out);
    EXPECT_EQ(out.length_word(), expected[i]) << "help line " << i + 1 << ": " << text;
    // out.length counts stored bytes whether the line ended up compressed or plain.
    total += out.length;
    plain += static_cast<int>(text.size());
  }
  EXPECT_EQ(plain, 950);
  EXPECT_EQ(total, 603);
}

}  // namespace
