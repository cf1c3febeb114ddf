// Frames, filled and painted rectangles and text at the cursor, as
// snapshots of text and attributes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pc/bios.h"
#include "snapshot.h"

namespace {

using screen_test::Rows;
using screen_test::ScreenTest;

// A 6 x 7 patch of 'o' in 07h at rows 1-6, columns 2-8, for a frame at
// rows 2-5, columns 3-7 to be drawn on.
const Rows kPatchText(6, "ooooooo");
// Every patch cell starts as '.', 07h, so after drawing, any cell reading 'h' was written by the
// frame.
const Rows kPatchAttrs(6, ".......");

// One style to pass to draw_frame, and the patch's six rows of text expected after it.
struct FrameCase {
  int style;
  Rows text;
};

// Styles 1 to 4 pick a line set, and other values draw that one character on every border cell.
// The ring of 'o' around the frame and the 'o' inside it must survive, so draw_frame may write
// only the border.
TEST(DrawFrame, StylesDrawTheirLinesAndLeaveTheInside) {
  const FrameCase cases[] = {
      {1, {"ooooooo", "o┌───┐o", "o│ooo│o", "o│ooo│o", "o└───┘o", "ooooooo"}},
      {2, {"ooooooo", "o╔═══╗o", "o║ooo║o", "o║ooo║o", "o╚═══╝o", "ooooooo"}},
      {3, {"ooooooo", "o╒═══╕o", "o│ooo│o", "o│ooo│o", "o╘═══╛o", "ooooooo"}},
      {4, {"ooooooo", "o╓───╖o", "o║ooo║o", "o║ooo║o", "o╙───╜o", "ooooooo"}},
      {'*', {"ooooooo", "o*****o", "o*ooo*o", "o*ooo*o", "o*****o", "ooooooo"}},
      {0xDB, {"ooooooo", "o█████o", "o█ooo█o", "o█ooo█o", "o█████o", "ooooooo"}},
      // Only the low byte of the style counts.
      {0x102, {"ooooooo", "o╔═══╗o", "o║ooo║o", "o║ooo║o", "o╚═══╝o", "ooooooo"}},
  };
  for (const FrameCase& c : cases) {
    // Names the style in any failure, since all cases share one test.
    SCOPED_TRACE("style " + std::to_string(c.style));
    ScreenTest t;
    t.draw(1, 2, kPatchText, kPatchAttrs);
    t.s.draw_frame(2, 3, 5, 7, c.style, 0x1F);
    // Rows 1-6, columns 2-8 are the whole patch, one cell beyond the frame on each side.
    EXPECT_EQ(t.text(1, 2, 6, 8), c.text);
    EXPECT_EQ(t.attrs(1, 2, 6, 8),
              (Rows{".......", ".hhhhh.", ".h...h.", ".h...h.", ".hhhhh.", "......."}));
  }
}

// Cells in assorted colours, for the keep-attribute value to leave alone.
const Rows kMixedText = {"abcde", "fghij", "klmno"};
// Neighbouring cells differ in attribute, so a changed colour cannot pass as unchanged.
const Rows kMixedAttrs = {"h#h#h", "#.#.#", "yyyyy"};

// run does one operation on the fixture's Screen, and text is the expected rows 1-3, columns 1-5.
struct KeepCase {
  const char* name;
  std::function<void(screen::Screen&)> run;
  Rows text;
};

// With 255 as the attribute, each operation writes characters and leaves every attribute as drawn.
// 0x1FF counts the same, since its low byte is FFh.
TEST(KeepAttribute, FrameFillAndPrintWriteCharactersOnly) {
  const KeepCase cases[] = {
      {"draw_frame", [](screen::Screen& s) { s.draw_frame(1, 1, 3, 5, 1, 255); },
       {"┌───┐", "│ghi│", "└───┘"}},
      {"fill_rect", [](screen::Screen& s) { s.fill_rect(1, 2, 2, 4, 255); },
       {"a   e", "f   j", "klmno"}},
      {"print_at_cursor",
       [](screen::Screen& s) {
         // Row 2, column 2, so "XYZ" lands on g, h and i.
         s.set_cursor(2, 2);
         s.print_at_cursor("XYZ", 255);
       },
       {"abcde", "fXYZj", "klmno"}},
      {"low byte FFh", [](screen::Screen& s) { s.fill_rect(3, 1, 3, 5, 0x1FF); },
       {"abcde", "fghij", "     "}},
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenTest t;
    t.draw(1, 1, kMixedText, kMixedAttrs);
    c.run(t.s);
    EXPECT_EQ(t.text(1, 1, 3, 5), c.text);
    EXPECT_EQ(t.attrs(1, 1, 3, 5), kMixedAttrs);
  }
}

struct ColourCase {
  const char* name;
  std::function<void(screen::Screen&)> run;
  Rows text;
  Rows attrs;
};

// Unlike the operations above, paint_rect takes 255 as a real attribute, FFh, shown as 'x'. 0x170
// keeps only its low byte 70h, so column 5 of row 3 turns from 'y' to '#'.
TEST(Colour, FillAndPaintSetAttributes) {
  const ColourCase cases[] = {
      {"fill_rect blanks in the attribute",
       [](screen::Screen& s) { s.fill_rect(1, 2, 2, 4, 0x1F); },
       {"a   e", "f   j", "klmno"},
       {"hhhhh", "#hhh#", "yyyyy"}},
      {"paint_rect keeps the characters",
       [](screen::Screen& s) { s.paint_rect(2, 1, 3, 3, 0x17); },
       kMixedText,
       {"h#h#h", "bbb.#", "bbbyy"}},
      {"paint_rect paints 255 as blinking white on white",
       [](screen::Screen& s) { s.paint_rect(1, 1, 1, 5, 255); },
       kMixedText,
       {"xxxxx", "#.#.#", "yyyyy"}},
      {"paint_rect uses the low byte",
       [](screen::Screen& s) { s.paint_rect(3, 5, 3, 5, 0x170); },
       kMixedText,
       {"h#h#h", "#.#.#", "yyyy#"}},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenTest t;
    t.draw(1, 1, kMixedText, kMixedAttrs);
    c.run(t.s);
    EXPECT_EQ(t.text(1, 1, 3, 5), c.text);
    EXPECT_EQ(t.attrs(1, 1, 3, 5), c.attrs);
  }
}

// Starting at column 78 of 80, "ABC" fills columns 78-80 and "DE" goes on at row 4, column 1. The
// cursor stays at its start, row 3, column 78.
TEST(PrintAtCursor, ContinuesOnTheNextRowAndLeavesTheCursor) {
  ScreenTest t;
  t.s.set_cursor(3, 78);
  t.s.print_at_cursor("ABCDE", 0x1F);
  EXPECT_EQ(t.text(3, 76, 3, 80), Rows{"  ABC"});
  EXPECT_EQ(t.attrs(3, 76, 3, 80), Rows{"..hhh"});
  EXPECT_EQ(t.text(4, 1, 4, 4), Rows{"DE  "});
  EXPECT_EQ(t.attrs(4, 1, 4, 4), Rows{"hh.."});
  EXPECT_EQ(t.s.cursor_row(), 3);
  EXPECT_EQ(t.s.cursor_column(), 78);
}

TEST(PrintAtCursor, RowLengthFollowsTheModesColumns) {
  ScreenTest t;
  // Writes 40 to the BIOS data word at offset 4Ah, which sets where a row ends: "wr" fills columns
  // 39-40 and "ap" starts row 2.
  t.m.mem.write16(pc::FarPtr(0x40, 0x4A), 40);
  t.s.set_cursor(1, 39);
  t.s.print_at_cursor("wrap", 0x07);
  const pc::Memory& mem = t.m.mem;
  EXPECT_EQ(screen_test::text_rows(mem, screen_test::kColourSeg, 1, 38, 1, 40, 40), Rows{" wr"});
  EXPECT_EQ(screen_test::text_rows(mem, screen_test::kColourSeg, 2, 1, 2, 3, 40), Rows{"ap "});
}

TEST(PrintAtCursor, EmptyTextWritesNothing) {
  ScreenTest t;
  t.draw(1, 1, kMixedText, kMixedAttrs);
  t.s.set_cursor(1, 1);
  t.s.print_at_cursor("", 0x1F);
  EXPECT_EQ(t.text(1, 1, 3, 5), kMixedText);
  EXPECT_EQ(t.attrs(1, 1, 3, 5), kMixedAttrs);
}

TEST(PrintAtCursor, KeepAttributeOverAPaintedFieldKeepsItsColour) {
  // How a form shows a field's value: paint the field, then print into it.
  ScreenTest t;
  // Row 5, columns 10-19 become 1Eh ('y'). Printing with the keep value then shows "value" in that
  // colour, and the rest of the field stays painted.
  t.s.paint_rect(5, 10, 5, 19, 0x1E);
  t.s.set_cursor(5, 10);
  t.s.print_at_cursor("value", screen::kKeepAttribute);
  EXPECT_EQ(t.text(5, 9, 5, 20), Rows{" value      "});
  EXPECT_EQ(t.attrs(5, 9, 5, 20), Rows{".yyyyyyyyyy."});
}

}  // namespace
