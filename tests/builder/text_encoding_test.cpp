#include "builder/text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/cp437_glyphs.h"

namespace {

using builder::Utf8Scan;

struct ScanResult {
  bool utf8 = false;
  std::vector<std::pair<int64_t, std::string>> listed;
  int64_t unlisted = 0;
};

// The scan fed in pieces of `piece` bytes, with the lines it left uncounted
// added back as a reader of the whole text would.
ScanResult scan_in_pieces(const std::string& text, size_t piece) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  Utf8Scan scan;
  for (size_t at = 0; at < text.size() && !scan.settled(); at += piece)
    scan.feed(p + at, std::min(piece, text.size() - at));
  bool after_cr = false;
  scan.add_lines(builder::count_line_ends(p, size_t(scan.uncounted_bytes()), after_cr));
  ScanResult r;
  r.utf8 = scan.is_utf8();
  if (!r.utf8) return r;  // the list is read only for a UTF-8 text
  for (const Utf8Scan::Unmapped& u : scan.unmapped()) r.listed.emplace_back(u.line, u.chars);
  r.unlisted = scan.unlisted_lines();
  return r;
}

const std::string kEuro = "\xE2\x82\xAC";
const std::string kCheck = "\xE2\x9C\x93";
const std::string kEAcute = "\xC3\xA9";

// A prose-like ASCII stretch long enough to be looked at in whole blocks,
// with its line ends (CR LF, LF, CR, and a CR LF pair split over a 32-byte
// boundary) in `lines` lines.
std::string ascii_lines(int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) {
    out += std::string(size_t(17 + i * 7 % 40), 'a' + char(i % 26));
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    out += ends[i % 3];
  }
  // A CR at offset 31 of a block, its LF at the next block's first byte.
  out += std::string(31 - out.size() % 32, 'x');
  out += "\r\n";
  return out;
}

TEST(Utf8ScanTest, ListsTheLinesOfUnmappedCharactersWhateverThePieces) {
  std::string many;
  std::vector<std::pair<int64_t, std::string>> many_listed;
  for (int i = 1; i <= 25; ++i) many += kEuro + "\n";
  for (int i = 1; i <= 20; ++i) many_listed.emplace_back(i, kEuro);
  struct Case {
    const char* name;
    std::string text;
    ScanResult want;
  };
  const std::vector<Case> cases = {
      {"ASCII only", ascii_lines(40), {false, {}, 0}},
      {"first line", kEuro + " x\r\n", {true, {{1, kEuro}}, 0}},
      {"after CR LF, LF and CR lines", "a\r\nb\nc\rd " + kCheck + kEuro + kCheck, {true, {{4, kCheck + kEuro}}, 0}},
      {"CR LF is one line end", "a\r\n\r\n" + kEuro, {true, {{3, kEuro}}, 0}},
      {"after a long ASCII stretch", ascii_lines(50) + "end " + kEuro + "\n", {true, {{52, kEuro}}, 0}},
      {"mapped characters come first",
       kEAcute + "\r\n" + ascii_lines(10) + kEAcute + "\n" + kEuro + "\r\nz\n" + kCheck,
       {true, {{14, kEuro}, {16, kCheck}}, 0}},
      {"byte order mark, then a line", "\xEF\xBB\xBF" "a\n" + kEuro, {true, {{2, kEuro}}, 0}},
      {"a line per character past the list", many, {true, many_listed, 5}},
      {"not UTF-8 after the character", kEuro + "\n\xFF", {false, {}, 0}},
      {"nothing after Ctrl+Z", "a\n\x1A" + kEuro, {false, {}, 0}},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(32), size_t(33), size_t(1) << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const ScanResult got = scan_in_pieces(c.text, piece);
      EXPECT_EQ(got.utf8, c.want.utf8);
      EXPECT_EQ(got.listed, c.want.listed);
      EXPECT_EQ(got.unlisted, c.want.unlisted);
    }
  }
}

}  // namespace

namespace {

// Every glyph of the set reads back as its byte, except those of the bytes
// with a meaning in a text; the ASCII range stays as it is.
TEST(TextByteFor, EveryGlyphReadsBackAsItsByte) {
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = b >= 0x20 && b < 0x7F ? char32_t(b) : pc::kCp437Glyphs[size_t(b)];
    const bool meaning = b == 0x0A || b == 0x0D || b == 0x0C || b == 0x1A;
    EXPECT_EQ(builder::text_byte_for(glyph), meaning ? -1 : b) << "byte " << b;
  }
  for (char32_t c : {char32_t(0x80), char32_t(0xA4), char32_t(0x20AC), char32_t(0x25FF), char32_t(0x1F600)})
    EXPECT_EQ(builder::text_byte_for(c), -1) << "U+" << std::hex << unsigned(c);
}

}  // namespace
