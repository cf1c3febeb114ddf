// Scrolling, saving and restoring rectangles, and reading screen text.
#include <gtest/gtest.h>

#include <string>

#include "pc/bios.h"
#include "snapshot.h"

namespace {

using screen_test::kBuffer;
using screen_test::kColourSeg;
using screen_test::Rows;
using screen_test::ScreenTest;

// Five rows, each in its own colour; the rectangle moved is rows 2-4,
// columns 2-4, so its edges show that nothing outside moves.
const Rows kRowsText = {"11111", "2abc2", "3def3", "4ghi4", "55555"};
// Row attributes are written as letters. The buffer test further down shows that 'h' cells carry
// attribute 1Fh and '#' cells 70h, so a moved cell can be told by its letter as well as by its
// character.
const Rows kRowsAttrs = {".....", "hhhhh", "#####", "yyyyy", "bbbbb"};

// One scroll of the rectangle rows 2-4, columns 2-4: the direction, the line count, and the whole
// 5 by 5 drawing expected afterwards.
struct ScrollCase {
  bool up;
  int lines;
  Rows text;
  Rows attrs;
};

// Scrolling up by 1 moves "def" with its '#' attributes to row 2 and "ghi" with its 'y' attributes
// to row 3. Row 4 gets blank characters but keeps its 'y' attributes. A count of 0 changes
// nothing, and a count equal to the height (3) blanks every character while leaving every
// attribute.
TEST(Scroll, MovesWholeCellsAndBlanksOnlyTheCharactersOfFreedRows) {
  const ScrollCase cases[] = {
      {true, 0, kRowsText, kRowsAttrs},
      {true, 1,
       {"11111", "2def2", "3ghi3", "4   4", "55555"},
       {".....", "h###h", "#yyy#", "yyyyy", "bbbbb"}},
      {true, 2,
       {"11111", "2ghi2", "3   3", "4   4", "55555"},
       {".....", "hyyyh", "#####", "yyyyy", "bbbbb"}},
      {true, 3,
       {"11111", "2   2", "3   3", "4   4", "55555"},
       kRowsAttrs},
      {false, 0, kRowsText, kRowsAttrs},
      {false, 1,
       {"11111", "2   2", "3abc3", "4def4", "55555"},
       {".....", "hhhhh", "#hhh#", "y###y", "bbbbb"}},
      {false, 2,
       {"11111", "2   2", "3   3", "4abc4", "55555"},
       {".....", "hhhhh", "#####", "yhhhy", "bbbbb"}},
      {false, 3,
       {"11111", "2   2", "3   3", "4   4", "55555"},
       kRowsAttrs},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(std::string(c.up ? "up " : "down ") + std::to_string(c.lines));
    ScreenTest t;
    t.draw(1, 1, kRowsText, kRowsAttrs);
    // Coordinates are 1-based: the drawing placed at (1, 1) fills rows and columns 1-5, and the
    // scrolled rectangle is its inner 3 by 3.
    if (c.up) t.s.scroll_rect_up(2, 2, 4, 4, c.lines);
    else t.s.scroll_rect_down(2, 2, 4, 4, c.lines);
    EXPECT_EQ(t.text(1, 1, 5, 5), c.text);
    EXPECT_EQ(t.attrs(1, 1, 5, 5), c.attrs);
  }
}

TEST(Scroll, WorksOnTheGivenPage) {
  ScreenTest t;
  screen_test::put_text(t.m.mem, 0xB900, 1, 1, "top", 0x1F);
  screen_test::put_text(t.m.mem, 0xB900, 2, 1, "low", 0x70);
  // The last argument selects page 1, whose cells are at segment B900h. "low" rises to row 1, and
  // row 2 is blanked with its 70h attribute kept.
  t.s.scroll_rect_up(1, 1, 2, 3, 1, 1);
  EXPECT_EQ(screen_test::text_rows(t.m.mem, 0xB900, 1, 1, 2, 3), (Rows{"low", "   "}));
  EXPECT_EQ(screen_test::attr_rows(t.m.mem, 0xB900, 1, 1, 2, 3), (Rows{"###", "###"}));
  // Page 0 was never written and stays blank, so the scroll touched only the page it was given.
  EXPECT_EQ(t.text(1, 1, 2, 3), (Rows{"   ", "   "}));
}

TEST(SaveRestore, BringsBackCharactersAndAttributes) {
  ScreenTest t;
  t.draw(1, 1, kRowsText, kRowsAttrs);
  t.s.save_rect(2, 2, 4, 4, kBuffer);
  // The fill and the frame overwrite the whole area, so whatever shows inside afterwards came from
  // the buffer.
  t.s.fill_rect(1, 1, 5, 5, 0x1F);
  t.s.draw_frame(1, 1, 5, 5, 2, 0x70);
  t.s.restore_rect(2, 2, 4, 4, kBuffer);
  EXPECT_EQ(t.text(1, 1, 5, 5), (Rows{"╔═══╗", "║abc║", "║def║", "║ghi║", "╚═══╝"}));
  EXPECT_EQ(t.attrs(1, 1, 5, 5), (Rows{"#####", "#hhh#", "#####", "#yyy#", "#####"}));
}

// Each word has the attribute in the high byte and the character in the low byte, so in memory the
// character comes first, as in video memory. The cells run along row 2, columns 2-4, then along
// row 3.
TEST(SaveRestore, BufferHoldsOneWordPerCellRowAfterRow) {
  ScreenTest t;
  t.draw(1, 1, kRowsText, kRowsAttrs);
  t.s.save_rect(2, 2, 3, 4, kBuffer);
  const uint16_t expected[] = {0x1F61, 0x1F62, 0x1F63, 0x7064, 0x7065, 0x7066};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(t.m.mem.read16(kBuffer + uint16_t(i * 2)), expected[i]) << "cell " << i;
  // Nothing written past the rectangle's cells.
  EXPECT_EQ(t.m.mem.read16(kBuffer + 12), 0);
}

TEST(SaveRestore, PageArgumentSelectsThePage) {
  // What the colour utility does: save a page that is not shown and put it
  // back on another.
  ScreenTest t;
  screen_test::put_text(t.m.mem, 0xBA00, 4, 6, "page2", 0x1E);
  // Five cells are taken from page 2, at segment BA00h, and restored onto row 1 of page 1. Column
  // 6 shows that the restore wrote only five cells, and page 0 is unchanged.
  t.s.save_rect(4, 6, 4, 10, kBuffer, 2);
  t.s.restore_rect(1, 1, 1, 5, kBuffer, 1);
  EXPECT_EQ(screen_test::text_rows(t.m.mem, 0xB900, 1, 1, 1, 6), Rows{"page2 "});
  EXPECT_EQ(screen_test::attr_rows(t.m.mem, 0xB900, 1, 1, 1, 6), Rows{"yyyyy."});
  EXPECT_EQ(t.text(1, 1, 1, 5), Rows{"     "});
}

TEST(SaveRestore, StrideRestoresPartOfAWholeSavedScreen) {
  ScreenTest t;
  t.draw(2, 3, kRowsText, kRowsAttrs);
  // The drawing sits at rows 2-6, columns 3-7, so 'a' is at (3, 4). The full 25 by 80 screen is
  // saved, 2000 words, and then cleared with attribute 07h.
  t.s.save_rect(1, 1, 25, 80, kBuffer);
  t.s.fill_rect(1, 1, 25, 80, 0x07);
  // Rows 3-4, columns 4-6 only: the cell for (3, 4) is the buffer's
  // (3 - 1) * 80 + (4 - 1)-th.
  t.s.restore_rect_stride(3, 4, 4, 6, 80, kBuffer + uint16_t(((3 - 1) * 80 + 3) * 2));
  // With a stride of 80 cells, the second restored row comes from 80 words further on in the
  // buffer, so "def" lands below "abc". Every other cell keeps the cleared blank.
  EXPECT_EQ(t.text(2, 3, 6, 7), (Rows{"     ", " abc ", " def ", "     ", "     "}));
  EXPECT_EQ(t.attrs(2, 3, 6, 7), (Rows{".....", ".hhh.", ".###.", ".....", "....."}));
}

// Reading goes on in screen order past the end of a row. "Hello" fills columns 76-80 of row 7, so
// reading ten characters also takes in "World" from the start of row 8.
TEST(ReadScreenText, CopiesAsManyCharactersAsTheTextHolds) {
  ScreenTest t;
  screen_test::put_text(t.m.mem, kColourSeg, 7, 76, "Hello", 0x1F);
  screen_test::put_text(t.m.mem, kColourSeg, 8, 1, "World", 0x70);
  screen_test::put_text(t.m.mem, 0xB900, 7, 76, "Other", 0x07);
  struct Case {
    int row, column, page;
    std::string text;  // its length is how much to read
    std::string expected;
  };
  const Case cases[] = {
      {7, 76, -1, std::string(10, '?'), "HelloWorld"},
      {7, 78, -1, "xyz", "llo"},
      {7, 76, 1, std::string(5, '?'), "Other"},
      {7, 76, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column) +
                 " page " + std::to_string(c.page) + " length " + std::to_string(c.text.size()));
    std::string text = c.text;
    // The string is overwritten in place with as many characters as it already holds. Page -1
    // reads the text written at kColourSeg, page 1 reads the text at B900h, and an empty string
    // reads nothing.
    t.s.read_screen_text(c.row, c.column, text, c.page);
    EXPECT_EQ(text, c.expected);
  }
}

}  // namespace
