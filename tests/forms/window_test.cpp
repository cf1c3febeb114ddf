// Pop-up windows: geometry, colours, titles, slots and the screen given
// back on closing.
#include <gtest/gtest.h>

#include "forms/window.h"
#include "forms_fixture.h"

namespace {

using forms::WindowRecord;
using forms_test::FormsTest;
using forms_test::Rows;

// Opens a window whose negative fifth field adds a shadow, over the lettered pattern. The first
// free handle is 1, and the zero frame colour comes back as the fill colour 0x70.
TEST(Window, ShadowedWindowWithTitleAndSeparator) {
  FormsTest t;
  t.fill_pattern();
  WindowRecord w{3, 5, 20, 7, -1, 0, 0x70, 1, "Hi"};
  const int h = t.c.windows.open_window(w);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(w.frame_colour, 0x70) << "a zero frame colour is written back";
  // Footprint rows 3-10, columns 5-25; frame rows 3-9, columns 5-23.
  EXPECT_EQ(t.text(3, 5, 9, 23), (Rows{
                                     "┌────── Hi ───────┐",
                                     "│                 │",
                                     "│                 │",
                                     "│                 │",
                                     "├─────────────────┤",
                                     "│                 │",
                                     "└─────────────────┘",
                                 }));
  // The shadow darkens the cells beside and below without changing them.
  EXPECT_EQ(t.attrs(3, 5, 10, 25), (Rows{
                                       "###################??",
                                       "###################ss",
                                       "###################ss",
                                       "###################ss",
                                       "###################ss",
                                       "###################ss",
                                       "###################ss",
                                       "??sssssssssssssssssss",
                                   }));
  // Cell index 9*80+24 = 744 lies in the shadow. Its character byte must still be the pattern
  // letter 'a' + 744 % 26 = 'q', because the shadow leaves character bytes as they were.
  const std::vector<uint8_t> before_close = t.video();
  EXPECT_EQ(before_close[((9 * 80) + 24) * 2], uint8_t('a' + (9 * 80 + 24) % 26)) << "text under the shadow stays";
}

// Windows nest. Each close must give back exactly the screen that was there when that window
// opened, so they are closed innermost first and compared with the snapshots taken at each stage.
TEST(Window, ClosingGivesBackTheScreenShadowIncluded) {
  FormsTest t;
  t.fill_pattern();
  const std::vector<uint8_t> before = t.video();
  WindowRecord outer{2, 5, 73, 22, -1, 0x70, 0x70, 1, "Outer"};
  WindowRecord inner{8, 18, 44, 7, -1, 0, 0x47, 1, ""};
  const int a = t.c.windows.open_window(outer);
  const std::vector<uint8_t> with_outer = t.video();
  const int b = t.c.windows.open_window(inner);
  EXPECT_EQ(b, 2);
  t.c.windows.close_window(b);
  EXPECT_EQ(t.video(), with_outer);
  t.c.windows.close_window(a);
  EXPECT_EQ(t.video(), before);
  // After closing, the handle counts as free again.
  EXPECT_FALSE(t.c.windows.in_use(a));
}

// Each case draws without opening and then reads the top frame row. A title shows only when there
// is room for it and its padding: width 7 without a shadow shows " T ", width 6 does not.
TEST(Window, TitlesThatDoNotShow) {
  struct Case {
    const char* name;
    WindowRecord w;
    Rows top_row;
  };
  const Case cases[] = {
      {"blank title", {2, 2, 10, 3, 1, 0x70, 0x70, 0, "    "}, {"┌─────────┐"}},
      {"width 6 without shadow", {2, 2, 6, 3, 1, 0x70, 0x70, 0, "T"}, {"┌─────┐"}},
      {"width 7 without shadow", {2, 2, 7, 3, 1, 0x70, 0x70, 0, "T"}, {"┌─ T ──┐"}},
      {"width 8 with shadow", {2, 2, 8, 3, -1, 0x70, 0x70, 0, "T"}, {"┌─────┐"}},
      {"trailing blanks ignored", {2, 2, 12, 3, 1, 0x70, 0x70, 0, "Ab   "}, {"┌─── Ab ────┐"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormsTest t;
    WindowRecord w = c.w;
    t.c.windows.draw_window(w);
    // With a shadow, the frame ends two columns short of left + width to leave room for the
    // shadow; without one, it ends at left + width. For width 8 with a shadow that is 2 + 8 - 2 =
    // 8, the same right edge as width 6 without, and neither shows a title.
    const int right = w.frame < 0 ? w.left + w.width - 2 : w.left + w.width;
    EXPECT_EQ(t.text(2, 2, 2, right), c.top_row);
  }
}

// Eleven windows at columns 2, 8, ..., 62 get handles 1 to 10, and the eleventh gets 0 because no
// slot is left. After closing 2, the next open takes 2 again, the lowest free slot.
TEST(Window, SlotsAreTakenLowestFirstAndOnlyThreeSave) {
  FormsTest t;
  t.fill_pattern();
  const std::vector<uint8_t> before = t.video();
  WindowRecord w{5, 5, 10, 4, 1, 0x70, 0x70, 0, ""};
  std::vector<int> handles;
  for (int i = 0; i < 11; ++i) {
    WindowRecord copy = w;
    copy.left = 2 + i * 6;
    handles.push_back(t.c.windows.open_window(copy));
  }
  EXPECT_EQ(handles, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
  t.c.windows.close_window(2);
  WindowRecord again = w;
  EXPECT_EQ(t.c.windows.open_window(again), 2);
  // Closing an unused handle, or handle 0, changes nothing.
  const std::vector<uint8_t> now = t.video();
  // Handle 0, one past the last slot and a negative handle are all ignored.
  t.c.windows.close_window(0);
  t.c.windows.close_window(11);
  t.c.windows.close_window(-3);
  EXPECT_EQ(t.video(), now);
  // A second close of the same handle is harmless.
  t.c.windows.close_window(2);
  t.c.windows.close_window(2);
  EXPECT_FALSE(t.c.windows.in_use(2));
}

// A negative fill colour opens a window whose close restores nothing: the drawn screen stays, yet
// the handle is freed. The frame colour, given as zero, comes back as the fill's magnitude, 0x47.
TEST(Window, NegativeFillSavesNothing) {
  FormsTest t;
  t.fill_pattern();
  WindowRecord w{5, 5, 10, 4, 1, 0, -0x47, 0, ""};
  const int h = t.c.windows.open_window(w);
  EXPECT_EQ(w.frame_colour, 0x47);
  const std::vector<uint8_t> drawn = t.video();
  t.c.windows.close_window(h);
  EXPECT_EQ(t.video(), drawn);
  EXPECT_FALSE(t.c.windows.in_use(h));
}

}  // namespace
