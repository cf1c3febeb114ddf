// The help viewer driven by keys: what shows in the window (topic and first
// line), where the selection's cursor stands, the window's frame, marks and
// scroll bar, and the screen given back on Esc.
#include "help/viewer.h"

#include <gtest/gtest.h>

#include "help/state.h"
#include "help_fixture.h"
#include "helpc/writer.h"
#include "pc/dos.h"
#include "screen/snapshot.h"

namespace {

using help_test::HelpFixture;
using help_test::link;
using help_test::topic;

// Topic windows: frame rows 2-9, columns 2-33; text rows 3-8 from column 3.
// Topic 1: 20 lines, links A (2,1) -> 2, B (2,10) -> 3, C (5,1) -> next,
// D (15,1) -> back. Topic 2: 3 lines, continued, links X -> 1, Y -> 2
// (itself). Topic 3: 10 lines, no links, continued (the last topic).
helpc::HelpSource navigation_file() {
  helpc::HelpSource src;
  src.topics.push_back(topic(1, 20,
                             {link(2, 1, 'A', 2), link(2, 10, 'B', 3), link(5, 1, 'C', helpc::kTargetNext),
                              link(15, 1, 'D', helpc::kTargetBack)}));
  src.topics.push_back(topic(2, 3, {link(1, 1, 'X', 1), link(2, 1, 'Y', 2)}));
  // The continued flag lets PgDn at a topic's end move on to the next topic.
  src.topics.back().continued = 1;
  src.topics.push_back(topic(3, 10));
  src.topics.back().continued = 1;
  return src;
}

// Each name is followed by a space, which suits Driver::keys splitting on whitespace;
// repeat("Down", 3) is "Down Down Down ".
std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key + " ";
  return s;
}

struct KeyCase {
  const char* name;
  int start;
  std::string keys;
  std::string first_row;  // the window's first text row, trimmed
  std::string cursor;     // where the selected link's cursor stands
};

TEST(ShowHelp, KeysMoveSelectionScrollAndJump) {
  // Enter on topic 1 follows A to topic 2, and on topic 2 it follows X back to 1, so 65 Enters end
  // on topic 2 with 65 jumps made. Sixty-four PgUps end on topic 2; two more change nothing, so
  // the oldest place, topic 1, is gone.
  const KeyCase cases[] = {
      {"the initial link is selected", 1, "", "t1 line 1", "4,4"},
      {"Right selects the next link", 1, "Right", "t1 line 1", "4,13"},
      {"Left on link 1 does nothing", 1, "Left Shift+Tab", "t1 line 1", "4,4"},
      {"Right on the last link does nothing", 2, "Right Right Space Tab", "t2 line 1", "4,4"},
      {"Tab to a link out of view keeps the last shown", 1, "C Tab", "t1 line 1", "7,4"},
      {"Down goes to the nearest link below", 1, "Down", "t1 line 1", "4,13"},
      {"Down again, to the next line with a link", 1, "Down Down", "t1 line 1", "7,4"},
      {"Down to a link out of view scrolls a line and keeps the shown one", 1, repeat("Down", 3), "t1 line 2",
       "6,4"},
      {"Down scrolls until the link comes into view", 1, repeat("Down", 11), "t1 line 10", "8,4"},
      {"Down with no link below scrolls to the end, then stops", 1, repeat("Down", 30), "t1 line 15", "3,4"},
      {"Up on the first link and line does nothing", 1, "Up", "t1 line 1", "4,4"},
      {"PgDn with no link in view hides the cursor", 1, "PgDn", "t1 line 7", "hidden"},
      {"PgDn selects the first link in view", 1, "PgDn PgDn", "t1 line 13", "5,4"},
      {"PgDn near the end stops at the last line", 1, "PgDn PgDn PgDn", "t1 line 15", "3,4"},
      {"PgDn at the end without the continued flag", 1, "PgDn PgDn PgDn PgDn", "t1 line 15", "3,4"},
      {"PgUp goes back a window", 1, "PgDn PgDn PgUp", "t1 line 7", "hidden"},
      {"PgUp on the first page with no history", 1, "PgUp", "t1 line 1", "4,4"},
      {"a selection character selects and scrolls", 1, "D", "t1 line 10", "8,4"},
      {"lower case selects too", 1, "d", "t1 line 10", "8,4"},
      {"the selected link's own character brings it back into view", 1, "D Up D", "t1 line 10", "8,4"},
      {"a character no link has", 1, "Z 1", "t1 line 1", "4,4"},
      {"Enter follows a link to its topic", 1, "Enter", "t2 line 1", "3,4"},
      {"PgUp goes back to the place left", 1, "Down Enter PgUp", "t1 line 1", "4,13"},
      {"a jump to the topic on display records nothing", 1, "Enter Y Enter PgUp PgUp", "t1 line 1", "4,4"},
      {"Enter on a next link", 1, "C Enter", "t2 line 1", "3,4"},
      {"Enter on a back link with no history does nothing", 1, "D Enter", "t1 line 10", "8,4"},
      {"PgDn at the end of a continued topic", 2, "PgDn", "t3 line 1", "hidden"},
      {"PgDn from the last topic loads topic 1", 3, "PgDn PgDn", "t1 line 1", "4,4"},
      {"Home with an empty history does nothing", 1, "Home Down", "t1 line 1", "4,13"},
      {"Home returns to the oldest place", 1, "Enter PgDn Home", "t1 line 1", "4,4"},
      {"Home still returns there after the history emptied", 1, "Enter PgUp Enter Home Home", "t1 line 1",
       "4,4"},
      {"65 jumps, 64 backs: the oldest was dropped", 1, repeat("Enter", 65) + repeat("PgUp", 64), "t2 line 1",
       "3,4"},
      {"and then the history is empty", 1, repeat("Enter", 65) + repeat("PgUp", 66), "t2 line 1", "3,4"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " [" + c.keys + "]");
    HelpFixture f;
    f.write("QUILLM.HLP", navigation_file());
    if (!c.keys.empty()) f.driver.keys(c.keys);
    std::string row, cursor;
    // The keys run at the first wait and this check at the next one; after that, the driver
    // presses Esc to end the viewer.
    f.driver.then([&] {
      row = f.text(3, 3, 32);
      row.erase(row.find_last_not_of(' ') + 1);
      cursor = f.cursor();
    });
    // show returns the help status, which is 0 after Esc.
    EXPECT_EQ(f.show(c.start), 0);
    EXPECT_EQ(row, c.first_row);
    EXPECT_EQ(cursor, c.cursor);
  }
}

TEST(ShowHelp, WindowFrameMarksScrollBarAndHighlight) {
  helpc::HelpSource src = navigation_file();
  // A negative frame style draws a double frame with a shadow, which the checks below see.
  src.topics[0].frame_style = -2;
  src.topics[0].continued = 1;
  HelpFixture f;
  f.write("QUILLM.HLP", src);
  f.driver.keys("PgDn PgDn");  // topic 1, first line 13, link D selected
  f.driver.then([&] {
    EXPECT_EQ(f.text(2, 2, 35), "╔══════════════════════════════╗  ");
    EXPECT_EQ(f.text(3, 2, 35), "║t1 line 13                    ↑  ");
    EXPECT_EQ(f.text(4, 2, 35), "║t1 line 14                    ░  ");
    EXPECT_EQ(f.text(5, 2, 35), "║t1 line 15                    ░  ");
    EXPECT_EQ(f.text(6, 2, 35), "║t1 line 16                    █  ");
    EXPECT_EQ(f.text(7, 2, 35), "║t1 line 17                    ░  ");
    EXPECT_EQ(f.text(8, 2, 35), "║t1 line 18                    ↓  ");
    EXPECT_EQ(f.text(9, 2, 35), "╚══════════════════════════ ▼ ═╝  ");
    EXPECT_EQ(f.attr(3, 33), 0x71) << "bar ends: frame colours exchanged, blink and bright dropped";
    EXPECT_EQ(f.attr(4, 33), 0x1F) << "the track keeps the frame colour";
    EXPECT_EQ(f.attr(5, 3), 0x70) << "selected link";
    EXPECT_EQ(f.attr(5, 5), 0x70);
    EXPECT_EQ(f.attr(5, 6), 0x17) << "extent 2: three cells";
    EXPECT_EQ(f.attr(3, 34), 0x08) << "shadow right";
    EXPECT_EQ(f.attr(10, 4), 0x08) << "shadow below";
    EXPECT_EQ(f.attr(10, 3), 0x07) << "the shadow starts two columns in";
  });
  // Queued as its own step, this Enter runs at a wait of its own; the later check sees topic 2,
  // reached through A.
  f.driver.keys("Enter");  // back link with no history: nothing
  f.driver.keys("PgUp PgUp A Enter");
  f.driver.then([&] {
    EXPECT_EQ(f.text(2, 28, 33), "─ ▲ ─┐") << "going back is possible";
    EXPECT_EQ(f.text(3, 33, 33), "│") << "3 lines in 6 rows: no scroll bar";
  });
  EXPECT_EQ(f.show(1), 0);
  EXPECT_TRUE(f.driver.finished());
}

// A window five rows high keeps a plain right frame even with 20 lines to scroll.
TEST(ShowHelp, NoScrollBarInLowWindows) {
  helpc::HelpSource src;
  src.topics.push_back(topic(1, 20));
  src.topics[0].height = 5;
  HelpFixture f;
  f.write("QUILLM.HLP", src);
  f.driver.then([&] {
    for (int row = 3; row <= 7; ++row) EXPECT_EQ(f.text(row, 33, 33), "│") << row;
  });
  EXPECT_EQ(f.show(1), 0);
}

TEST(ShowHelp, EscGivesBackScreenAndCursor) {
  // Also when a topic fails to load halfway: status -4, screen given back.
  helpc::HelpSource src = navigation_file();
  src.topics.push_back(topic(4, 2));
  std::string bytes = helpc::write_help(src);
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "topic 4 broken" : "Esc");
    if (broken) {
      // The layering flag of topic 4.
      auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
        return v;
      };
      // The index start u32(58) plus 3 x 10 is topic 4's entry. Byte 13 of that header is the
      // layering flag, which the reader refuses with kBadTopicHeader.
      bytes[u32(u32(58) + 3 * 10) + 13] = 2;
    }
    HelpFixture f;
    f.write("QUILLM.HLP", bytes);
    // Every cell gets a letter and an attribute from i % 251, so any cell the viewer leaves
    // changed shows up in the comparison.
    for (int i = 0; i < 80 * 25; ++i) {
      f.m.mem.write8(pc::FarPtr(0xB800, uint16_t(i * 2)), uint8_t('a' + i % 26));
      f.m.mem.write8(pc::FarPtr(0xB800, uint16_t(i * 2 + 1)), uint8_t(i % 251));
    }
    const std::vector<uint8_t> before = f.cells();
    // Enter reaches topic 2, PgDn at its end moves to topic 3, and the further PgDns go through
    // topic 3 into topic 4.
    f.driver.keys("Enter PgDn PgDn PgDn");  // to topic 2, 3, then 4
    f.driver.keys("Enter X Enter");
    uint32_t cursor_before = 0, cursor_after = 0;
    int status = 0;
    f.run([&](pc::Machine& m, const pc::Process& p) {
      screen::Screen s(m, pc::FarPtr(p.image_seg, 0));
      // A cursor at row 12, column 40 with a chosen shape gives a state that must be the same
      // after the viewer, which moves and hides the cursor.
      s.set_cursor(screen::CursorArgs{.row = 12, .column = 40, .start_line = 6, .end_line = 7});
      cursor_before = s.get_cursor_state();
      status = help::show_help(m, s, 1);
      cursor_after = s.get_cursor_state();
      return 0;
    });
    EXPECT_EQ(status, broken ? help::kBadTopicHeader : 0);
    EXPECT_EQ(f.cells(), before);
    EXPECT_EQ(cursor_after, cursor_before);
    // The DOS memory arena must still check out after show_help, in both the normal and the failed
    // run.
    EXPECT_TRUE(f.m.dos().arena_ok());
  }
}

TEST(ShowHelp, LinksOffTheWindowPaintOnlyInsideIt) {
  // Links from a file nobody checked: starting left of the text, running
  // far past its right edge, on lines before the first and past the last.
  helpc::HelpSource src;
  src.topics.push_back(topic(1, 20,
                             {link(1, 0, '1', 1, 255), link(2, 200, '2', 1), link(-3, 1, '3', 1),
                              link(300, 1, '4', 1), link(3, 29, '5', 1, 255)}));
  HelpFixture f;
  f.write("QUILLM.HLP", src);
  auto outside_unchanged = [&] {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        if (row < 2 || row > 9 || col < 2 || col > 33) {
          // Every cell outside frame rows 2-9 and columns 2-33 must still have attribute 0x07.
          EXPECT_EQ(f.attr(row, col), 0x07) << row << "," << col;
        }
      }
  };
  f.driver.then([&] {
    EXPECT_EQ(f.attr(3, 2), 0x1F) << "the frame keeps its colour";
    EXPECT_EQ(f.attr(3, 3), 0x70);
    EXPECT_EQ(f.attr(3, 32), 0x70) << "highlight cut at the window's edge";
    EXPECT_EQ(f.attr(3, 33), 0x71) << "scroll bar untouched";
    outside_unchanged();
  });
  f.driver.keys("Tab 2 3 4 5 Down Down PgDn End PgDn 4 Enter 5");
  f.driver.then([&] {
    // After the keys, the first shown line is 3, so link 5 at column 29 starts at screen column
    // 31. Column 30 keeps the text colour, 31 and 32 are highlighted, and the bar at 33 is left
    // alone.
    EXPECT_EQ(f.text(3, 3, 12), "t1 line 3 ");
    EXPECT_EQ(f.attr(3, 30), 0x17);
    EXPECT_EQ(f.attr(3, 31), 0x70);
    EXPECT_EQ(f.attr(3, 32), 0x70);
    EXPECT_EQ(f.attr(3, 33), 0x71);
    outside_unchanged();
  });
  EXPECT_EQ(f.show(1), 0);
  EXPECT_TRUE(f.driver.finished());
}

TEST(ShowHelp, FailuresBeforeDrawingLeaveTheScreenAlone) {
  HelpFixture f;
  const std::vector<uint8_t> before = f.cells();
  // Without a help file, show returns 53; with one, start topic 4 of 3 is refused. Neither call
  // draws anything.
  EXPECT_EQ(f.show(1), 53) << "no help file";
  f.write("QUILLM.HLP", navigation_file());
  EXPECT_EQ(f.show(4), help::kBadStartTopic);
  EXPECT_EQ(f.cells(), before);
}

struct RenderCase {
  std::string text;
  int width;
  std::string chars;
  std::string attrs;  // legend of tests/screen/snapshot.h, for columns 1..8
};

// Each case renders into a row pre-filled with 'o', starting at the cursor. A NUL followed by a
// byte colours the rest of the text and takes no cell. Text shorter than width is padded with
// blanks, longer text is cut, and cells past width stay as they were. "ab", escape, "cd" at width
// 6 gives "abcd  " followed by the untouched "oo".
TEST(RenderHelpLine, EscapesColourTheRestOfTheRowAndTheWidthCuts) {
  using namespace std::string_literals;
  const RenderCase cases[] = {
      {"ab\0\x1E"s "cd", 6, "abcd  oo", "bbyyyy.."},
      {"abcdefgh", 4, "abcdoooo", "bbbb...."},
      {"abcd\0\x1E"s "ef", 4, "abcdoooo", "bbbb...."},
      {"abcd\0\x1E"s, 4, "abcdoooo", "bbbb...."},
      {"\0\x70"s "ab", 3, "ab ooooo", "###....."},
      {"a\0\x1E\0\x70"s "b", 3, "ab ooooo", "b##....."},
      {"", 3, "   ooooo", "bbb....."},
      {"a\0"s, 3, "a  ooooo", "b??....."},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    screen_test::ScreenTest t;
    t.draw(1, 1, {"oooooooo"}, {"........"});
    t.s.set_cursor(1, 1);
    help::render_help_line(t.s, c.text, c.width, 0x17);
    EXPECT_EQ(t.text(1, 1, 1, 8)[0], c.chars);
    EXPECT_EQ(t.attrs(1, 1, 1, 8)[0], c.attrs);
    // Rendering leaves the cursor where it started.
    EXPECT_EQ(t.s.cursor_row(), 1);
    EXPECT_EQ(t.s.cursor_column(), 1);
  }
}

}  // namespace
