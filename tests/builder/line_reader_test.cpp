/*
 * Tests LineReader, which splits a byte source into pieces at CR, LF, CR LF and, when splitting is
 * on, at form feeds, keeping at most a given number of bytes of each piece. read_all renders every
 * piece into one string, so each case is a single comparison. Every case runs at several chunk
 * sizes so that line ends and Ctrl+Z are split across reads. Other tests cover blankness, the end
 * and failure states, huge lines and an input that never ends.
 */
#include "builder/line_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builder/memory_io.h"
#include "test_io.h"

namespace {

using builder::LineReader;
using builder::MemorySource;

// Makes LF, form feed and zero bytes visible in the expected strings.
std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\n') out += "<LF>";
    else if (c == '\f') out += "<FF>";
    else if (c == 0) out += "<0>";
    else out += static_cast<char>(c);
  }
  return out;
}

// Every piece until the input is ended, as kept text, "+FF" when a form feed
// ended it and "(len N)" when it was cut; the last entry is "END".
std::string read_all(builder::ByteSource& source, int keep, bool split) {
  LineReader reader(source, keep, split);
  std::string out;
  // The guard stops a reader that never reports an end; the result then ends in RUNAWAY.
  for (int guard = 0; guard < 100; ++guard) {
    const auto& piece = reader.next();
    // The piece that comes with the end must be empty.
    if (reader.ended()) {
      EXPECT_EQ(piece.length, 0);
      return out + "END";
    }
    if (reader.failed()) return out + "FAILED " + std::to_string(reader.error());
    out += printable(std::string(reinterpret_cast<const char*>(piece.bytes),
                                 static_cast<size_t>(piece.kept)));
    // Only a cut piece shows its full length, for example "abc(len 8)" with keep 3.
    if (piece.kept != piece.length) out += "(len " + std::to_string(piece.length) + ")";
    if (piece.ends_at_form_feed) out += "+FF";
    out += "|";
  }
  return out + "RUNAWAY";
}

struct Case {
  const char* name;
  std::string text;
  bool split;
  int keep;
  const char* pieces;
};

TEST(LineReader, LineRules) {
  // LF followed by CR counts as two line ends, while CR LF is one. A form feed last in the input,
  // or followed only by Ctrl+Z, is still followed by one empty piece.
  const Case cases[] = {
      {"empty input", "", false, 200, "END"},
      {"last line without line end", "abc", false, 200, "abc|END"},
      {"CR", "a\rb\r", false, 200, "a|b|END"},
      {"CR LF", "a\r\nb\r\n", false, 200, "a|b|END"},
      {"LF", "a\nb\n", false, 200, "a|b|END"},
      {"LF and CR LF mixed", "a\nb\r\n\nc", false, 200, "a|b||c|END"},
      {"LF CR is two line ends", "a\n\rb", false, 200, "a||b|END"},
      {"CR CR LF LF", "a\r\r\n\nb", false, 200, "a|||b|END"},
      {"LF ends a piece after a form feed", "a\fb\nc", true, 200, "a+FF|b|c|END"},
      {"Ctrl+Z after an LF", "a\n\x1a\nb", false, 200, "a|END"},
      {"blank lines", "\r\n\r\n", false, 200, "||END"},
      {"Ctrl+Z ends the input", "a\r\nb\x1a" "c\r\nd", false, 200, "a|b|END"},
      {"Ctrl+Z at a line start", "a\r\n\x1a\r\nb", false, 200, "a|END"},
      {"Ctrl+Z first", "\x1a" "abc", false, 200, "END"},
      {"Ctrl+Z between CR and LF", "a\r\x1a\nb", false, 200, "a|END"},
      {"control bytes pass", std::string("\t\x01\0\x7f", 4), false, 200, "\t\x01<0>\x7f|END"},
      {"form feed kept without split", "a\fb\fc", false, 200, "a<FF>b<FF>c|END"},
      {"split at form feeds", "a\fb\f\r\nc", true, 200, "a+FF|b+FF||c|END"},
      {"form feed last in the input", "a\f", true, 200, "a+FF||END"},
      {"form feed first", "\fa", true, 200, "+FF|a|END"},
      {"form feeds in a row", "\f\f\r\n", true, 200, "+FF|+FF||END"},
      {"Ctrl+Z after a form feed", "a\f\x1a", true, 200, "a+FF||END"},
      {"keep cuts a piece", "abcdefgh\r\nxy", false, 3, "abc(len 8)|xy|END"},
      {"keep 0", "abc\fd", true, 0, "(len 3)+FF|(len 1)|END"},
  };
  for (const auto& c : cases) {
    // Chunks of 1 to 3 bytes split CR LF pairs and form feeds across reads.
    for (int chunk : {1, 2, 3, 4096}) {
      MemorySource source(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), chunk);
      EXPECT_EQ(read_all(source, c.keep, c.split), c.pieces) << c.name << ", chunks of " << chunk;
    }
  }
}

TEST(LineReader, BlankCoversTheWholePiece) {
  struct BlankCase {
    std::string text;
    int keep;
    bool blank;
  };
  // Blankness covers the whole piece, not just what is kept. Five thousand spaces followed by x is
  // not blank with keep 10, and x with keep 0 is not blank either. Zero bytes count as blank, but
  // a tab does not.
  const BlankCase cases[] = {
      {"", 10, true},
      {"   ", 10, true},
      {std::string(" \0 \0", 4), 10, true},
      {std::string(5000, ' ') + "x", 10, false},
      {"x" + std::string(5000, ' '), 0, false},
      {"\t", 10, false},
  };
  for (const auto& c : cases) {
    MemorySource source(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    LineReader reader(source, c.keep, true);
    EXPECT_EQ(reader.next().blank, c.blank) << printable(c.text.substr(0, 20)) << "...";
  }
}

TEST(LineReader, EndIsMarkedByTheReadThatFindsNothing) {
  const std::string text = "last";
  MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  LineReader reader(source, 200, false);
  // The first next returns the four bytes without setting ended. Only the following read, which
  // finds nothing, sets it, and later calls stay ended.
  EXPECT_EQ(reader.next().length, 4);
  EXPECT_FALSE(reader.ended());
  EXPECT_EQ(reader.next().length, 0);
  EXPECT_TRUE(reader.ended());
  EXPECT_EQ(reader.next().length, 0);
  EXPECT_TRUE(reader.ended());
}

TEST(LineReader, FailedReadGivesThePartialLineAndStops) {
  // The source yields these six bytes and then fails with error 5.
  builder_test::FaultySource source({'o', 'k', '\r', 'p', 'a', 'r'}, 5, 4);
  LineReader reader(source, 200, false);
  EXPECT_EQ(reader.next().length, 2);
  EXPECT_FALSE(reader.failed());
  // The bytes read before the failure come back as a piece, with failed set and ended clear.
  const auto& partial = reader.next();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(partial.bytes), 3), "par");
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.error(), 5);
  EXPECT_FALSE(reader.ended());
  const int reads = source.reads;
  EXPECT_EQ(reader.next().length, 0);
  EXPECT_EQ(source.reads, reads) << "no reads after a failure";
}

TEST(LineReader, HugeLineKeepsOnlyItsStart) {
  std::string text(1 << 20, 'x');
  text[700000] = '\f';
  text += "\r\nnext";
  MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  LineReader reader(source, 150, true);
  const auto& first = reader.next();
  EXPECT_EQ(first.kept, 150);
  // Each part of the split line keeps 150 bytes but reports its full length: 700000 before the
  // form feed and 2^20 - 700001 after it.
  EXPECT_EQ(first.length, 700000);
  EXPECT_TRUE(first.ends_at_form_feed);
  const auto& rest = reader.next();
  EXPECT_EQ(rest.kept, 150);
  EXPECT_EQ(rest.length, (1 << 20) - 700001);
  EXPECT_FALSE(rest.ends_at_form_feed);
  EXPECT_EQ(reader.next().length, 4);
}

}  // namespace

namespace {

// An input that never ends (a device such as /dev/zero) is cut off.
TEST(LineReader, EndlessInputFails) {
  // Fills every buffer it is given and never returns zero, so the input never ends.
  struct Endless : builder::ByteSource {
    uint8_t fill;
    explicit Endless(uint8_t f) : fill(f) {}
    int read(uint8_t* buf, int cap) override {
      std::memset(buf, fill, size_t(cap));
      return cap;
    }
  };
  for (uint8_t fill : {uint8_t(0), uint8_t('x'), uint8_t('\n')}) {
    Endless source(fill);
    // With 1 << 20 as the fourth argument, the reader must give up and report too_long.
    LineReader reader(source, 136, true, 1 << 20);
    int64_t pieces = 0;
    // The cap on the piece count keeps the loop finite if the reader never stops.
    while (!reader.ended() && !reader.failed() && pieces < (int64_t(1) << 24)) {
      reader.next();
      ++pieces;
    }
    // Expected for the LF fill too, whose pieces are all empty lines.
    EXPECT_TRUE(reader.too_long()) << "byte " << int(fill);
  }
}

}  // namespace
