// The reader's bookmark file as a user or a damaged disk may leave it.
#include <gtest/gtest.h>

#include <string>

#include "viewer/bookmark_file.h"

namespace {

TEST(BookmarkFile, WrittenFileReadsBack) {
  viewer::Bookmarks marks;
  marks[0] = {"Intro", 1, 1};
  marks[3] = {"Caf\x82 \xB3 box", 4096, 80};  // code page 437 bytes
  const std::string text = viewer::format_bookmark_file(marks, "A \x01 Story");
  // The header line carries version 1, and the title follows "# " with the control byte 01h turned
  // to a space. Each set slot is one line of slot, page, line and text in UTF-8, with slots
  // counted from one.
  EXPECT_EQ(text, "Quillmere bookmarks 1\n# A   Story\n1 1 1 Intro\n4 4096 80 Caf\xC3\xA9 \xE2\x94\x82 box\n");
  viewer::Bookmarks back;
  ASSERT_TRUE(viewer::parse_bookmark_file(text, back));
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(back[i].text, marks[i].text) << i;
    EXPECT_EQ(back[i].page, marks[i].page) << i;
    EXPECT_EQ(back[i].line, marks[i].line) << i;
  }
}

TEST(BookmarkFile, EveryFieldIsChecked) {
  struct Case {
    const char* text;
    bool is_file;
    int slot;  // 1-5 of the one slot expected set, 0 none
    const char* mark_text;
  };
  // A missing or other-version header, or CRLF line ends, means no bookmark file. Inside one, a
  // line is skipped on its own if it has a bad slot, a zero or over-long number, a sign, letters,
  // a leading blank, a control byte or broken UTF-8. Missing text reads as empty, text is cut to
  // 26 characters, and characters outside code page 437 become "?".
  const Case cases[] = {
      {"", false, 0, ""},
      {"Quillmere bookmarks 2\n1 1 1 x\n", false, 0, ""},
      {"Quillmere bookmarks 1", true, 0, ""},
      {"Quillmere bookmarks 1\n2 3 4\n", true, 2, ""},
      {"Quillmere bookmarks 1\n# 1 1 1 comment\n\n5 1 1 last\n", true, 5, "last"},
      {"Quillmere bookmarks 1\n0 1 1 slot zero\n6 1 1 slot six\n", true, 0, ""},
      {"Quillmere bookmarks 1\n1 0 1 page zero\n1 1 0 line zero\n", true, 0, ""},
      {"Quillmere bookmarks 1\n1 123456 1 too long a number\n", true, 0, ""},
      {"Quillmere bookmarks 1\n1 -2 1 minus\n1 2x 1 letters\n 1 2 3 leading blank\n", true, 0, ""},
      {"Quillmere bookmarks 1\n1 2 3 bell\x07\n", true, 0, ""},
      {"Quillmere bookmarks 1\n1 2 3 cut \xE2\x94\n", true, 0, ""},
      {"Quillmere bookmarks 1\n1 2 3 bad \xFF\n", true, 0, ""},
      {"Quillmere bookmarks 1\n1 2 3 abcdefghijklmnopqrstuvwxyz0123\n", true, 1, "abcdefghijklmnopqrstuvwxyz"},
      {"Quillmere bookmarks 1\n3 2 3 \xF0\x9F\x98\x80 none\n", true, 3, "? none"},
      {"Quillmere bookmarks 1\r\n1 2 3 x\r\n", false, 0, ""},
  };
  for (const Case& c : cases) {
    viewer::Bookmarks marks;
    EXPECT_EQ(viewer::parse_bookmark_file(c.text, marks), c.is_file) << c.text;
    for (int i = 1; i <= 5; ++i) {
      const viewer::Bookmark& b = marks[size_t(i - 1)];
      // A slot counts as set exactly when its page is non-zero.
      EXPECT_EQ(b.page != 0, i == c.slot) << c.text << " slot " << i;
      if (i == c.slot) {
        EXPECT_EQ(b.text, c.mark_text) << c.text;
      }
    }
  }
}

}  // namespace
