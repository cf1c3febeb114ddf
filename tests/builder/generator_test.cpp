/*
 * Tests document generation against the reference model over a table of fixtures and chunk sizes.
 * It then pins down concrete layouts by reading documents back into pages of lines. The fixtures
 * cover blank lines, form feeds with breaks on and off, left margins, the 136-character limit,
 * Ctrl+Z, line-end variants, control and high bytes, and colour codes. Further tests check the
 * empty document's fixed size and help page, where the first text page lands, how the stored
 * MaxLines is set, that stale counts in the settings are ignored, and how MaxLines is clamped.
 */
#include "builder/generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/help_page.h"
#include "generator_support.h"
#include "test_io.h"

namespace {

using builder_test::compare_with_reference;
using builder_test::DocumentView;
using builder_test::generate;
using builder_test::make_settings;
using builder_test::read_document;
using Lines = std::vector<std::string>;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Gives "0123456789" repeated and cut to n characters, so any cut point shows in the digits.
std::string digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + (i % 10));
  return s;
}

// Every byte from 80h to FFh in lines of 16, followed by lines mixing FCh to FFh, CDh and spaces.
std::string high_bytes() {
  std::string s;
  for (int c = 0x80; c <= 0xFF; ++c) {
    s += static_cast<char>(c);
    if (c % 16 == 15) s += "\r\n";
  }
  return s + "\xFC\xFD\xFE\xFF\r\n\xFF\xFF\xFF x\r\n \xFD\xFD\xFD ab\r\n\xCD\xCD\xCD\xCD";
}

struct Fixture {
  const char* name;
  std::string text;
  // Defaults for fixtures that give only a name and a text.
  int max_lines = 64;
  int margin = 0;
  bool form_feeds = true;
};

std::vector<Fixture> fixtures() {
  std::vector<Fixture> f = {
      {"empty text", ""},
      {"only blank lines", std::string("\r\n   \r\n\0\0 \r\n", 11)},
      {"64 blank lines then text", repeat("\r\n", 64) + "text"},
      {"blank lines inside and after a page", "a\r\n\r\n\r\nb\r\n\r\n\r\n"},
      {"form feed alone ends the page", "a\r\n\f\r\nb"},
      {"form feed at a line start carries its text", "a\r\n\fb\r\nc"},
      {"a FF b, breaks on", "a\fb"},
      {"a FF b, breaks off", "a\fb", 64, 0, false},
      {"several form feeds, breaks off", "a\fb\fc\r\n\f\f", 64, 0, false},
      {"form feed then spaces", "a\f   \r\nb"},
      {"form feed then zero bytes", std::string("a\f \0\r\nb", 7)},
      {"form feeds around blanks", "a\f  \f  x\f\r\nb\f\f"},
      {"form feed inside the margin, breaks off", "ab\fcd\fefgh", 64, 3, false},
      {"form feed inside the margin, breaks on", "ab\fcdefgh\r\nijklmn", 64, 3, true},
      {"left margin 5 blanks a short line", "abcdefg\r\n  x  \r\nabcdefg", 64, 5},
      {"line of 200 characters", digits(200)},
      {"line of 200 characters, margin 7", digits(200), 64, 7},
      {"line of 200 characters, margin 20", digits(200), 64, 20, false},
      {"last line without line end", "a\r\nb"},
      {"Ctrl+Z in the middle", "a\r\nb\x1a" "c\r\nd"},
      {"stray line feeds", "a\nb\r\n\nc\n\r\n"},
      {"CR only", "a\rb\r\rc"},
      {"spaces and zero bytes", std::string("  \0 \r\nx\0y\0\0 \r\n\0\0\r\n \0z", 20)},
      {"control characters", "\t1\x01\x02\x1b\x7f\r\n\x0b\x0e\x1f"},
      {"bytes 80h to FFh", high_bytes()},
      {"colour codes", "~1Fred~$$ back\r\n~a0x\r\nend~\r\nend~7\r\n~~tilde~~~\r\n~70\r\n~1F  two"},
      {"colour code cut by the 136 limit", digits(134) + "~1F"},
      {"colour code cut by the margin", "ab~1Fcd", 64, 3},
      {"doubled tilde", "a~~b ~~~~ c~~"},
      {"pages of exactly MaxLines", repeat("line\r\n", 28), 14},
      {"MaxLines 80", repeat("x y z\r\n", 200), 80},
      {"blank page in the middle", repeat("x\r\n", 14) + repeat("\r\n", 14) + "y", 14},
      {"long spaces and runs", std::string(300, ' ') + "a" + std::string(140, '=') + "\r\n" +
                                   "b" + std::string(33, ' ') + "c"},
  };
  // Adds twenty-one fixtures with MaxLines 23 and margins 0 to 20; form-feed breaks are on for
  // even margins only.
  for (int margin = 0; margin <= 20; ++margin) {
    f.push_back({"margin sweep", "  indented text line\r\n" + digits(40) + "\r\n~12colour\fnext",
                 23, margin, margin % 2 == 0});
  }
  return f;
}

TEST(GenerateDocument, MatchesTheReferenceModel) {
  for (const auto& fx : fixtures()) {
    // Chunk sizes 1 and 7 split lines, form feeds and colour codes across reads, while 4096 takes
    // most fixtures in one read.
    for (int chunk : {1, 7, 4096}) {
      const auto settings = make_settings(fx.max_lines, fx.margin, fx.form_feeds);
      EXPECT_EQ(compare_with_reference(settings, fx.text, 3000, chunk), "")
          << fx.name << " (margin " << fx.margin << ", chunks of " << chunk << ")";
    }
  }
}

// The text pages of a generated document, expanded.
std::vector<Lines> text_pages(const std::string& text, int max_lines = 64, int margin = 0,
                              bool form_feeds = true) {
  const auto run = generate(make_settings(max_lines, margin, form_feeds), text, 512);
  DocumentView view;
  const std::string problem = read_document(run.doc, 512, view);
  EXPECT_EQ(problem, "");
  std::vector<Lines> pages;
  // Entry 0 is the help page, so only the text pages are returned.
  for (size_t p = 1; p < view.pages.size(); ++p) pages.push_back(view.pages[p].lines);
  return pages;
}

TEST(GenerateDocument, EmptyTextGivesHelpIndexAndRecord) {
  for (const std::string text : {"", "\r\n\r\n  \r\n"}) {
    const uint32_t stub = 777;
    const auto run = generate(make_settings(64, 0, true), text, stub);
    ASSERT_EQ(run.result.status, builder::GenerateStatus::ok);
    // 635 bytes of help page, a 6-byte index for zero pages, and the 318-byte record.
    ASSERT_EQ(run.doc.size(), 635u + 6 + 318);
    DocumentView view;
    ASSERT_EQ(read_document(run.doc, stub, view), "");
    EXPECT_EQ(view.page_count, 0);
    // Positions are 1-based and count the stub, so the index right after the 635-byte help page
    // sits at stub + 636.
    EXPECT_EQ(view.index_position, stub + 636);
    // The stored MaxLines is 16 here, although the settings asked for 64.
    EXPECT_EQ(view.max_lines, 16);
    EXPECT_EQ(view.pages[0].position, stub + 1);
    EXPECT_EQ(view.pages[0].words,
              (std::vector<int>{-33, -43, -31, -39, -43, -40, -26, -42, -40, -49, -54, -45, -57,
                                -37, 0, -24}));
    for (int i = 0; i < builder::kHelpPageLines; ++i) {
      EXPECT_EQ(view.pages[0].lines[static_cast<size_t>(i)],
                builder::help_page_lines()[static_cast<size_t>(i)]);
    }
    // Page 1 is reported once, even though it gets no text.
    EXPECT_EQ(run.pages_started, std::vector<int>{1});
  }
}

TEST(GenerateDocument, LayoutExamples) {
  struct Example {
    const char* name;
    std::string text;
    int margin;
    bool form_feeds;
    std::vector<Lines> pages;
  };
  // 200 digits keep only 136 of them. With margin 20, the margin is dropped from the first 156,
  // leaving digits 20 to 155. As the last example shows, the colour code ~1F becomes the bytes 0,
  // 01h and 0Fh.
  const Example examples[] = {
      {"64 blank lines then text", repeat("\r\n", 64) + "text", 0, true, {{"text"}}},
      {"blank lines inside kept, at the end dropped", "a\r\n\r\nb\r\n\r\n", 0, true,
       {{"a", "", "b"}}},
      {"form feed alone ends the page", "a\r\n\f\r\nb", 0, true, {{"a"}, {"b"}}},
      {"text after a form feed starts the next page", "a\r\n\fb\r\nc", 0, true,
       {{"a"}, {"b", "c"}}},
      {"a FF b, breaks off", "a\fb", 0, false, {{"a b"}}},
      {"second form feed stays, breaks off", "a\fb\fc", 0, false, {{"a b\fc"}}},
      {"margin 5", "abcdefg\r\n  x  \r\nabcdefg", 5, true, {{"fg", "", "fg"}}},
      {"200 characters", digits(200), 0, true, {{digits(136)}}},
      {"200 characters, margin 20", digits(200), 20, true, {{digits(156).substr(20)}}},
      {"last line without line end", "a\r\nb", 0, true, {{"a", "b"}}},
      {"Ctrl+Z ends the text", "a\r\nb\x1a" "c\r\nd", 0, true, {{"a", "b"}}},
      {"line feed alone ends a line", "a\nb\n\nc", 0, true, {{"a", "b", "", "c"}}},
      {"colour code", "x~1Fy", 0, true, {{std::string("x\0\x01\x0Fy", 5)}}},
  };
  for (const auto& e : examples) {
    EXPECT_EQ(text_pages(e.text, 64, e.margin, e.form_feeds), e.pages) << e.name;
  }
}

TEST(GenerateDocument, FirstTextPageFollowsTheHelpPage) {
  const auto run = generate(make_settings(64, 0, true), "one\r\ntwo", 4321);
  DocumentView view;
  ASSERT_EQ(read_document(run.doc, 4321, view), "");
  ASSERT_EQ(view.page_count, 1);
  // The first text page starts right after the 635-byte help page.
  EXPECT_EQ(view.pages[1].position, 4321u + 636);
  EXPECT_EQ(view.max_lines, 16) << "a short document keeps the help page's 16";
  EXPECT_EQ(run.settings.max_lines(), 16);
  EXPECT_EQ(run.settings.page_count(), 1);
  EXPECT_EQ(run.settings.index_position(), view.index_position);
}

TEST(GenerateDocument, MaxLinesBecomesTheLongestPage) {
  // 50 lines at MaxLines 40 give one page of 40 and one of 10, and the stored value is the longer
  // 40.
  const auto run = generate(make_settings(40, 0, true), repeat("x\r\n", 50), 0);
  DocumentView view;
  ASSERT_EQ(read_document(run.doc, 0, view), "");
  EXPECT_EQ(view.page_count, 2);
  EXPECT_EQ(view.max_lines, 40);
}

TEST(GenerateDocument, StaleCountsInTheSettingsDoNotCarryOver) {
  auto settings = make_settings(64, 0, true);
  // Values left over from an earlier document; the run must still match the reference built from
  // these same settings.
  settings.set_page_count(9);
  settings.set_index_position(12345);
  EXPECT_EQ(compare_with_reference(settings, "a\fb", 0, 4096), "");
}

TEST(GenerateDocument, OutOfRangeMaxLinesIsClamped) {
  const std::string text = repeat("x\r\n", 300);
  struct Clamp {
    int given;
    int used;
  };
  // Values below 1 become 1 and values above 80 become 80. Each clamped run must equal a run given
  // the clamped value directly.
  for (const Clamp c : {Clamp{0, 1}, Clamp{-7, 1}, Clamp{200, 80}, Clamp{32767, 80}}) {
    const auto clamped = generate(make_settings(c.given, 0, true), text, 0);
    const auto expected = generate(make_settings(c.used, 0, true), text, 0);
    EXPECT_EQ(clamped.doc, expected.doc) << "MaxLines " << c.given;
  }
}

TEST(GenerateDocument, NegativeMarginEmptiesEveryLine) {
  const auto run = generate(make_settings(64, -1, true), "abc\r\ndef\fghi", 0);
  // With every line emptied, the document is the same size as the empty one, yet the callback
  // reports page 1 twice.
  EXPECT_EQ(run.doc.size(), 635u + 6 + 318);
  EXPECT_EQ(run.pages_started, (std::vector<int>{1, 1}));
}

}  // namespace
