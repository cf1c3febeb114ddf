// Cursor, keyboard, bell and pause operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/layout.h"
#include "snapshot.h"

namespace {

using screen_test::ScreenTest;
namespace bda = pc::layout::bda;

// Packs the BIOS cursor of a page as 0-based row << 8 | column, so row 4, column 9 gives 0409h.
uint16_t position_of(pc::Machine& m, int page) {
  int row = 0, col = 0;
  m.bios().cursor(page, row, col);
  return uint16_t(row << 8 | col);
}

// Builds the trace label from only the fields that are set, such as "row=3 column=5 ", or returns
// "nothing" when no field is set.
std::string describe(const screen::CursorArgs& a) {
  std::string s;
  auto field = [&](const char* name, const std::optional<int>& v) {
    if (v) s += std::string(name) + "=" + std::to_string(*v) + " ";
  };
  field("row", a.row);
  field("column", a.column);
  field("visible", a.visible);
  field("start", a.start_line);
  field("end", a.end_line);
  return s.empty() ? "nothing" : s;
}

// A shape word holds the start-line byte, with its flag bits, in the high byte and the end line in
// the low byte.
struct CursorCase {
  uint16_t shape_before;
  screen::CursorArgs args;
  uint16_t position;  // 0-based row << 8 | column; before: 0409h
  uint16_t shape;
};

// Rows and columns given to set_cursor are 1-based, so .row = 3 moves the 0-based cursor from row
// 4 to row 2 (0209h). Visible values 0 and 2 both set bit 5 of the start byte, while 1 clears only
// that bit (E607h gives C607h). A new start line replaces the whole start byte, so it also clears
// a hidden flag (2607h with start 11 gives 0B07h), unless visible = 0 is given with it.
TEST(SetCursor, ChangesOnlyWhatIsGiven) {
  const CursorCase cases[] = {
      {0x0607, {}, 0x0409, 0x0607},
      {0x0607, {.row = 3}, 0x0209, 0x0607},
      {0x0607, {.column = 5}, 0x0404, 0x0607},
      {0x0607, {.row = 1, .column = 1}, 0x0000, 0x0607},
      {0x0607, {.visible = 0}, 0x0409, 0x2607},
      {0x0607, {.visible = 2}, 0x0409, 0x2607},
      {0x2607, {.visible = 1}, 0x0409, 0x0607},
      {0xE607, {.visible = 1}, 0x0409, 0xC607},  // only bit 5 is the flag
      {0x0607, {.start_line = 1, .end_line = 12}, 0x0409, 0x010C},
      {0x0607, {.end_line = 3}, 0x0409, 0x0603},
      {0x2607, {.start_line = 11}, 0x0409, 0x0B07},
      {0x0607, {.visible = 0, .start_line = 11}, 0x0409, 0x2B07},
      {0x2607, {.row = 2, .visible = 1, .end_line = 13}, 0x0109, 0x060D},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(describe(c.args) + "from shape " + std::to_string(c.shape_before));
    ScreenTest t;
    t.m.bios().set_cursor(0, 4, 9);
    t.m.bios().set_cursor_shape(uint8_t(c.shape_before >> 8), uint8_t(c.shape_before));
    // Each case starts from the cursor at 0-based (4, 9) and the case's own shape, so anything
    // left unchanged shows as 0409h or as the starting shape.
    t.s.set_cursor(c.args);
    EXPECT_EQ(position_of(t.m, 0), c.position);
    EXPECT_EQ(t.m.bios().cursor_shape(), c.shape);
  }
}

// Unlike set_cursor's visible = 1, show_cursor clears bits 6 and 7 as well, so E607h becomes
// 0607h. hide_cursor leaves those bits alone, so E607h stays E607h.
TEST(ShowHideCursor, ShowClearsBits5To7HideSetsBit5) {
  struct Case {
    uint16_t before, shown, hidden;
  };
  const Case cases[] = {
      {0x0607, 0x0607, 0x2607},
      {0x2607, 0x0607, 0x2607},
      {0xE607, 0x0607, 0xE607},
      {0x4B0C, 0x0B0C, 0x6B0C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("shape " + std::to_string(c.before));
    ScreenTest t;
    const auto set_shape = [&] {
      t.m.bios().set_cursor_shape(uint8_t(c.before >> 8), uint8_t(c.before));
    };
    set_shape();
    t.s.show_cursor();
    EXPECT_EQ(t.m.bios().cursor_shape(), c.shown);
    set_shape();
    t.s.hide_cursor();
    EXPECT_EQ(t.m.bios().cursor_shape(), c.hidden);
  }
}

TEST(CursorState, PacksShapeAndPositionAndPutsThemBack) {
  ScreenTest t;
  t.m.bios().set_cursor(0, 12, 34);
  t.m.bios().set_cursor_shape(0x2B, 0x0C);
  const uint32_t saved = t.s.get_cursor_state();
  // The packed state is the position word above the shape word: 0-based (12, 34) is 0C22h,
  // followed by the shape 2B0Ch.
  EXPECT_EQ(saved, 0x0C222B0Cu);
  t.s.set_cursor(screen::CursorArgs{.row = 1, .column = 1, .visible = 1, .start_line = 6, .end_line = 7});
  // Putting the state back restores both the position and the hidden flag that the set_cursor call
  // cleared.
  t.s.set_cursor_state(saved);
  EXPECT_EQ(position_of(t.m, 0), 0x0C22);
  EXPECT_EQ(t.m.bios().cursor_shape(), 0x2B0C);
}

// With page 1 active, the queries, set_cursor and set_cursor_state all act on page 1's cursor, and
// page 0's (7, 7) is left alone. cursor_row and cursor_column report 1-based values, while the
// packed state holds 0-based ones.
TEST(Cursor, ActsOnTheActivePage) {
  ScreenTest t;
  t.m.bios().select_page(1);
  t.m.bios().set_cursor(0, 7, 7);
  t.m.bios().set_cursor(1, 2, 3);
  EXPECT_EQ(t.s.cursor_row(), 3);
  EXPECT_EQ(t.s.cursor_column(), 4);
  EXPECT_EQ(t.s.get_cursor_state() >> 16, 0x0203u);
  t.s.set_cursor(10, 20);
  // set_cursor(10, 20) becomes 0-based row 9, column 19, which packs to 0913h.
  EXPECT_EQ(position_of(t.m, 1), 0x0913);
  t.s.set_cursor_state(0x05060607);
  EXPECT_EQ(position_of(t.m, 1), 0x0506);
  EXPECT_EQ(position_of(t.m, 0), 0x0707);
}

struct KeyCase {
  const char* name;
  pc::KeyPress key;
  int code;
};

// A key with a character gives that character as 0-255, so FFh gives 255, not -1. A key with
// character 0 gives minus its scan code, so F1, scan code 3Bh, gives -59. Ctrl+C comes back as 3,
// with no break handling.
TEST(ReadKey, CharactersAsThemselvesExtendedKeysAsMinusTheirScanCode) {
  const KeyCase cases[] = {
      {"F1", {0x3B, 0x00, 0}, -59},
      {"';'", {0x27, 0x3B, 0}, 59},
      {"Shift+A", {0x1E, 'A', pc::kLeftShift}, 65},
      {"Alt+A", {0x1E, 0x00, pc::kAlt}, -30},
      {"Shift+Tab", {0x0F, 0x00, pc::kLeftShift}, -15},
      {"Ctrl+Right", {0x74, 0x00, pc::kCtrl}, -116},
      {"Ctrl+C is just a character", {0x2E, 0x03, pc::kCtrl}, 3},
      {"byte FFh", {0x00, 0xFF, 0}, 255},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenTest t;
    t.m.press_key(c.key);
    // poll moves the queued press into the BIOS buffer before read_key looks for it.
    t.m.poll();
    EXPECT_EQ(t.s.read_key(), c.code);
    EXPECT_EQ(t.s.read_key(), 0) << "the key was read whole";
  }
}

TEST(ReadKey, NoKeyWaitingIsAPollPointOutsideDos) {
  ScreenTest t;
  // A timer handler that notes InDOS, as a resident kernel's would.
  std::vector<int> indos_seen;
  // The hook records the InDOS byte and then chains to the saved BIOS timer handler, so ticks are
  // still counted.
  const pc::FarPtr bios_timer = t.m.vector(0x08);
  const pc::FarPtr hook(0x3000, 0x0000);
  t.m.place_routine(hook, "test timer hook", [&](pc::Machine& m, pc::Regs& r) {
    indos_seen.push_back(m.mem.read8(pc::FarPtr(pc::layout::kDosDataSeg,
                                                pc::layout::dosdata::kInDos)));
    m.call_far(bios_timer, r);
  });
  t.m.set_vector(0x08, hook);

  t.m.add_ticks(1);
  t.m.press_key({0x3B, 0x00, 0});
  // The tick and the key are only queued, so read_key finds the buffer empty and returns 0. At
  // that same call both are delivered, and the timer hook sees InDOS as 0.
  EXPECT_EQ(t.s.read_key(), 0);
  EXPECT_EQ(indos_seen, std::vector<int>{0});
  EXPECT_EQ(t.m.bios().ticks(), 1u);
  // The key reached the buffer at that same poll point.
  EXPECT_EQ(t.s.read_key(), -59);
}

// Either shift key counts, Ctrl and the toggle bits are ignored, and a held key reads as -1 rather
// than 1.
TEST(ShiftState, AltAndShiftFromTheBiosKeyboardFlags) {
  struct Case {
    uint8_t flags;
    int alt, shift;
  };
  const Case cases[] = {
      {0x00, 0, 0},
      {pc::kAlt, -1, 0},
      {pc::kLeftShift, 0, -1},
      {pc::kRightShift, 0, -1},
      {pc::kCtrl, 0, 0},
      {pc::kAlt | pc::kRightShift | pc::kCtrl, -1, -1},
      {0x90, 0, 0},  // Insert and Scroll Lock toggles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags));
    ScreenTest t;
    t.m.mem.write8(pc::FarPtr(pc::layout::kBiosDataSeg, bda::kKbdFlags), c.flags);
    EXPECT_EQ(t.s.alt_held(), c.alt);
    EXPECT_EQ(t.s.shift_held(), c.shift);
  }
}

// The hook sees one INT 10h call with AX 0E07h, which is function 0Eh with the bell character. The
// cursor stays at 0-based (5, 5), and the cell there, 1-based (6, 6), stays blank.
TEST(Beep, IsBiosTeletypeOfTheBell) {
  ScreenTest t;
  std::vector<uint16_t> calls;
  const pc::FarPtr bios_video = t.m.vector(0x10);
  const pc::FarPtr hook(0x3000, 0x0000);
  t.m.place_routine(hook, "test video hook", [&](pc::Machine& m, pc::Regs& r) {
    calls.push_back(r.ax);
    m.call_far(bios_video, r);
  });
  t.m.set_vector(0x10, hook);
  t.m.bios().set_cursor(0, 5, 5);
  t.s.beep();
  EXPECT_EQ(calls, std::vector<uint16_t>{0x0E07});
  EXPECT_EQ(position_of(t.m, 0), 0x0505);
  EXPECT_EQ(t.text(6, 6, 6, 6), screen_test::Rows{" "});
}

// Counts of 0 or less return at once. Otherwise the tick count grows by exactly n, even across a
// byte boundary (FEh + 3 = 101h), since the tick count is read and written as a 32-bit value.
TEST(PauseTicks, WaitsForThatManyTicks) {
  struct Case {
    uint32_t start;
    int n;
    uint32_t end;
  };
  const Case cases[] = {
      {100, -5, 100}, {100, 0, 100}, {100, 1, 101}, {100, 3, 103}, {0xFE, 3, 0x101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " from tick " + std::to_string(c.start));
    ScreenTest t;
    t.m.mem.write32(pc::FarPtr(pc::layout::kBiosDataSeg, bda::kTicks), c.start);
    t.s.pause_ticks(c.n);
    EXPECT_EQ(t.m.bios().ticks(), c.end);
    // The pause leaves no event queued on the machine.
    EXPECT_FALSE(t.m.events_pending());
  }
}

// The Enter press reaches the buffer during the pause, so none is left pending and read_key
// returns 13.
TEST(PauseTicks, IsAPollPoint) {
  ScreenTest t;
  t.m.press_key({0x1C, 0x0D, 0});
  t.s.pause_ticks(1);
  EXPECT_EQ(t.m.keys_pending(), 0u);
  EXPECT_EQ(t.s.read_key(), 13);
}

}  // namespace
