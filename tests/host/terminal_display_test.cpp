#include "host/terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "vterm_screen.h"

namespace {

using host::TerminalDisplay;
using host_test::VtermScreen;

struct Screen {
  int cols, rows;
  std::vector<uint8_t> cells;
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = true;

  Screen(int c, int r, uint8_t ch = ' ', uint8_t attr = 0x07)
      : cols(c), rows(r), cells(static_cast<size_t>(c) * r * 2) {
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ch;
      cells[i + 1] = attr;
    }
  }
  void set(int row, int col, uint8_t ch, uint8_t attr) {
    cells[(row * cols + col) * 2] = ch;
    cells[(row * cols + col) * 2 + 1] = attr;
  }
  std::string flush(TerminalDisplay& d) const {
    return d.flush(cells.data(), cols, rows, cursor_row, cursor_col,
                   cursor_visible);
  }
  std::string differences(const VtermScreen& vt) const {
    // A cursor parked below the last row is not shown.
    return vt.differences(cells.data(), cursor_row, cursor_col,
                          cursor_visible && cursor_row < rows);
  }
};

// Screens as programs make them: runs of one colour, boxes, blanks, now
// and then any byte in any attribute.
void scribble(Screen& s, std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  switch (pick(5)) {
    case 0:  // a few scattered cells
      for (int n = 1 + pick(4); n > 0; --n)
        s.set(pick(s.rows), pick(s.cols), pick(256), pick(256));
      break;
    case 1: {  // a filled box, like a pop-up window
      const int top = pick(s.rows), left = pick(s.cols);
      const int bottom = top + pick(s.rows - top), right = left + pick(s.cols - left);
      const uint8_t ch = pick(2) ? ' ' : pick(256), attr = pick(256);
      for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) s.set(r, c, ch, attr);
      break;
    }
    case 2: {  // repaint the attributes of part of a row
      const int row = pick(s.rows), left = pick(s.cols);
      const uint8_t attr = pick(256);
      for (int c = left; c < s.cols && c < left + 10; ++c)
        s.cells[(row * s.cols + c) * 2 + 1] = attr;
      break;
    }
    case 3: {  // a band of rows scrolled by a few, like a viewer's text
      const int top = pick(s.rows), bottom = top + pick(s.rows - top);
      const int d = 1 + pick(3);
      const size_t row_bytes = static_cast<size_t>(s.cols) * 2;
      if (bottom - top + 1 <= d) break;
      uint8_t* base = &s.cells[top * row_bytes];
      if (pick(2)) std::memmove(base, base + d * row_bytes, (bottom - top + 1 - d) * row_bytes);
      else std::memmove(base + d * row_bytes, base, (bottom - top + 1 - d) * row_bytes);
      break;
    }
    default: {  // text typed along a row
      const int row = pick(s.rows);
      for (int c = pick(s.cols), n = pick(20); c < s.cols && n > 0; ++c, --n)
        s.cells[(row * s.cols + c) * 2] = 'a' + pick(26);
      break;
    }
  }
  if (pick(3) == 0) {
    s.cursor_row = pick(s.rows + 1);  // the last value parks it off screen
    s.cursor_col = pick(s.cols);
    s.cursor_visible = pick(4) != 0;
  }
}

TEST(TerminalDisplay, RandomScreensAndChangesShowOnTerminal) {
  struct Case {
    int cols, rows;
    bool enter;  // whether the terminal got enter() (auto-wrap off) first
  };
  const Case cases[] = {{80, 25, true}, {80, 25, false}, {40, 25, true},
                        {132, 50, false}, {1, 1, true}, {1, 1, false},
                        {7, 3, false}};
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows
                                      << (c.enter ? " after enter()" : "")
                                      << " seed " << seed);
      std::mt19937 rng(seed);
      VtermScreen vt(c.rows, c.cols);
      if (c.enter) vt.write(TerminalDisplay::enter());
      TerminalDisplay display;
      Screen screen(c.cols, c.rows);
      for (size_t i = 0; i < screen.cells.size(); ++i)
        screen.cells[i] = static_cast<uint8_t>(rng());
      for (int step = 0; step < 60; ++step) {
        vt.write(screen.flush(display));
        ASSERT_EQ(screen.differences(vt), "") << "after step " << step;
        ASSERT_EQ(screen.flush(display), "") << "repeat flush, step " << step;
        scribble(screen, rng);
      }
    }
  }
}

TEST(TerminalDisplay, EveryCharacterInEveryAttributeShows) {
  Screen screen(16, 16);
  for (int i = 0; i < 256; ++i) screen.set(i / 16, i % 16, i, 255 - i);
  VtermScreen vt(16, 16);
  TerminalDisplay display;
  vt.write(screen.flush(display));
  EXPECT_EQ(screen.differences(vt), "");
  // The same with each attribute on every character, to reach every pair
  // of colours after a change rather than only on a first draw.
  for (int i = 0; i < 256; ++i) screen.set(i / 16, i % 16, i, i);
  vt.write(screen.flush(display));
  EXPECT_EQ(screen.differences(vt), "");
}

TEST(TerminalDisplay, OneCellChangeIsSmall) {
  struct Case {
    const char* what;
    int row, col;
    uint8_t ch, attr;
    int cursor_row, cursor_col;
    bool cursor_visible;
  };
  // The base screen is blue with white text; the cursor sits at 12,40.
  const Case cases[] = {
      {"same colours, cursor hidden", 3, 5, 'x', 0x1F, 0, 0, false},
      {"new character next to the cursor", 11, 39, 'x', 0x1F, 11, 40, true},
      {"bottom right, three-byte glyph, blink", 24, 79, 0xDB, 0xCE, 11, 40, true},
      {"top left, both colours change", 0, 0, 0xC9, 0xF0, 24, 79, true},
      {"middle, foreground only", 12, 40, 0xB1, 0x1E, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen(80, 25, 'A', 0x1F);
    screen.cursor_row = 11;
    screen.cursor_col = 40;
    screen.cursor_visible = c.cursor_visible;
    VtermScreen vt(25, 80);
    vt.write(TerminalDisplay::enter());
    TerminalDisplay display;
    vt.write(screen.flush(display));
    screen.set(c.row, c.col, c.ch, c.attr);
    screen.cursor_row = c.cursor_row;
    screen.cursor_col = c.cursor_col;
    const std::string out = screen.flush(display);
    EXPECT_GT(out.size(), 0u);
    EXPECT_LE(out.size(), 40u) << testing::PrintToString(out);
    vt.write(out);
    EXPECT_EQ(screen.differences(vt), "");
  }
}

TEST(TerminalDisplay, CursorParkedOffScreenIsHidden) {
  Screen screen(80, 25);
  VtermScreen vt(25, 80);
  TerminalDisplay display;
  screen.cursor_row = 25;  // one row below the screen
  vt.write(screen.flush(display));
  EXPECT_FALSE(vt.cursor_visible());
  screen.cursor_row = 24;
  screen.cursor_col = 79;
  vt.write(screen.flush(display));
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor().row, 24);
  EXPECT_EQ(vt.cursor().col, 79);
  screen.cursor_visible = false;
  vt.write(screen.flush(display));
  EXPECT_FALSE(vt.cursor_visible());
  screen.cursor_col = 3;  // moving a hidden cursor sends nothing
  EXPECT_EQ(screen.flush(display), "");
}

TEST(TerminalDisplay, InvalidateRedrawsOverForeignOutput) {
  Screen screen(80, 25, 0xB0, 0x17);
  screen.set(5, 5, 'Q', 0x4E);
  VtermScreen vt(25, 80);
  TerminalDisplay display;
  vt.write(screen.flush(display));
  vt.write("\x1b[0m\x1b[H\x1b[31mstray output\r\n\x1b[?25l");
  EXPECT_EQ(screen.flush(display), "");  // the display cannot know
  display.invalidate();
  vt.write(screen.flush(display));
  EXPECT_EQ(screen.differences(vt), "");
}

TEST(TerminalDisplay, NewSizeRedrawsEverything) {
  VtermScreen vt(50, 80);
  TerminalDisplay display;
  Screen small(80, 25, 'x', 0x70);
  vt.write(small.flush(display));
  Screen large(80, 50, 'x', 0x70);  // same cells on the rows both have
  large.set(40, 3, 'y', 0x2A);
  vt.write(large.flush(display));
  EXPECT_EQ(large.differences(vt), "");
}

TEST(TerminalDisplay, LeaveGivesBackTheShellScreen) {
  VtermScreen vt(25, 80);
  vt.write("shell$ ");
  vt.write(TerminalDisplay::enter());
  TerminalDisplay display;
  Screen screen(80, 25, '#', 0x4F);
  screen.cursor_visible = false;
  vt.write(screen.flush(display));
  EXPECT_EQ(screen.differences(vt), "");
  vt.write(TerminalDisplay::leave());
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor().col, 7);
  EXPECT_EQ(vt.char_at(0, 0), U's');
  EXPECT_EQ(vt.char_at(0, 5), U'$');
}

TEST(TerminalDisplay, ScrolledRowsCostAScrollAndTheNewRows) {
  // A title row, 23 rows of text, a status row: the text moves by d rows.
  auto text_screen = [](int first_line) {
    Screen s(80, 25, ' ', 0x17);
    for (int r = 1; r < 24; ++r) {
      const std::string t = "text line " + std::to_string(first_line + r) + " with some words in it";
      for (size_t c = 0; c < t.size(); ++c) s.set(r, int(c), uint8_t(t[c]), ((first_line + r) % 3) ? 0x17 : 0x1E);
    }
    for (int c = 0; c < 80; ++c) s.set(0, c, 'T', 0x71), s.set(24, c, 'S', 0x71);
    s.cursor_visible = false;
    return s;
  };
  for (int d : {1, -1, 3, -3, 12}) {
    TerminalDisplay display;
    VtermScreen vt(25, 80);
    Screen before = text_screen(100);
    vt.write(before.flush(display));
    Screen after = text_screen(100 + d);
    const std::string bytes = after.flush(display);
    vt.write(bytes);
    EXPECT_EQ(after.differences(vt), "") << d;
    // A full redraw would cost some 2,000 bytes; a row is at most about 90.
    EXPECT_LT(bytes.size(), size_t(100 * std::abs(d) + 30)) << d;
  }
}

}  // namespace

namespace {

TEST(TerminalDisplay, MonochromeShowsAttributesNotColours) {
  struct Case {
    uint8_t attr;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[0m"},   {0x0F, "\x1b[0;1m"}, {0x01, "\x1b[0;4m"}, {0x09, "\x1b[0;4;1m"},
      {0x70, "\x1b[0;7m"}, {0x78, "\x1b[0;7;1m"}, {0x00, "\x1b[0;8m"}, {0x1F, "\x1b[0;1m"},
  };
  for (const Case& c : cases) {
    TerminalDisplay display;
    display.set_monochrome(true);
    // A first cell in another attribute, so that the case's one is set.
    std::vector<uint8_t> cells = {'a', uint8_t(c.attr == 0x07 ? 0x70 : 0x07), 'b', c.attr};
    const std::string out = display.flush(cells.data(), 2, 1, 0, 0, true);
    EXPECT_NE(out.find(std::string(c.sgr) + "b"), std::string::npos) << std::hex << int(c.attr);
    // No colour is ever set.
    EXPECT_EQ(out.find("\x1b[3"), std::string::npos) << std::hex << int(c.attr);
  }
}

}  // namespace
