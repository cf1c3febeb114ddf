// The field editor, driven by key tables: what the field holds, the key
// that ended the editing, where the cursor stands, and that the screen
// always shows what the field holds.
#include <gtest/gtest.h>

#include "forms/field_editor.h"
#include "forms_fixture.h"
#include "pc/bios.h"

namespace {

using forms_test::FormsTest;
using forms_test::Rows;

// kColour is the field's normal colour, shown as '#' by the legend; its reverse, 07h, is shown as
// '.' and marks a selected value.
constexpr int kRow = 3, kColumn = 10, kColour = 0x70;

// One table row: the field's starting text and width, whether only digits are taken, and the
// insert mode to start in. Then the keys as FormsTest::keys words, the expected text, the ending
// key, and the 1-based cursor position after the call.
struct EditCase {
  const char* name;
  std::string text;
  int width;
  bool digits_only;
  bool insert;
  std::vector<std::string> keys;
  std::string result;
  int ending_key;
  int position;
};

// Blanks fill the field's cells past the text. Every result in the table is no longer than its
// width, so the subtraction stays positive.
std::string padded(const std::string& s, int width) { return s + std::string(size_t(width) - s.size(), ' '); }

TEST(EditField, KeyTables) {
  const std::vector<std::string> right5 = {"Right", "Right", "Right", "Right", "Right"};
  std::vector<std::string> ctrl_k_keys = right5;
  ctrl_k_keys.insert(ctrl_k_keys.end(), {"Ctrl+K", "Tab"});
  // Ending keys are ASCII codes, or negated BIOS scan codes for keys with no character: Shift+Tab
  // is 0Fh, so -15; Up gives -72 and F10 gives -68. Positions count from 1, and the end position
  // is one past the text: "abc" in a width of 5 gives 4, but a full field stops at the width.
  const EditCase cases[] = {
      {"typing replaces a selected value", "hello", 10, false, true, {"\"A\"", "Tab"}, "A", 9, 2},
      {"Right first, then typing inserts", "hello", 10, false, true, {"Right", "\"A\"", "Tab"}, "hAello", 9, 3},
      {"Right first, then typing overwrites", "hello", 10, false, false, {"Right", "\"A\"", "Tab"}, "hAllo", 9, 3},
      {"digits only: a letter leaves the value", "12", 2, true, true, {"\"x\"", "Tab"}, "12", 9, 1},
      {"digits only: a digit replaces it", "12", 2, true, true, {"\"7\"", "Tab"}, "7", 9, 2},
      {"Backspace does not clear a selected value", "abc", 10, false, true, {"Backspace", "Tab"}, "abc", 9, 1},
      {"Enter ends", "abc", 10, false, true, {"Enter"}, "abc", 13, 1},
      {"Esc ends", "abc", 10, false, true, {"Esc"}, "abc", 27, 1},
      {"Shift+Tab ends", "abc", 10, false, true, {"Shift+Tab"}, "abc", -15, 1},
      {"Up ends", "abc", 10, false, true, {"Up"}, "abc", -72, 1},
      {"Down ends", "abc", 10, false, true, {"Down"}, "abc", -80, 1},
      {"inserting in a full field drops its last character", "abcde", 5, false, true,
       {"Right", "\"X\"", "Tab"}, "aXbcd", 9, 3},
      {"End in a full field stays on the last position", "abcde", 5, false, true, {"End", "Tab"}, "abcde", 9, 5},
      {"End goes past the last character", "abc", 5, false, true, {"End", "Tab"}, "abc", 9, 4},
      {"typing at the last position stays there", "abcd", 5, false, false, {"End", "\"XY\"", "Tab"}, "abcdY", 9, 5},
      {"Ctrl+R brings back the value as entered", "abc", 10, false, true,
       {"\"xyz\"", "Left", "Del", "Ctrl+R", "Tab"}, "abc", 9, 1},
      {"Ctrl+E types an escape character", "", 5, false, true, {"Ctrl+E", "Tab"}, "\x1b", 9, 2},
      {"Ctrl+K blanks the rest of the field", "hello world", 12, false, true, ctrl_k_keys, "hello", 9, 6},
      {"Del deletes under the cursor", "hello", 10, false, true, {"Home", "Del", "Tab"}, "ello", 9, 1},
      {"Backspace deletes before the cursor", "hello", 10, false, true, {"End", "Backspace", "Tab"}, "hell", 9, 5},
      {"Backspace at the start does nothing", "hello", 10, false, true, {"Home", "Backspace", "Tab"}, "hello", 9, 1},
      {"Ctrl+Left ends on the blank before the word", "one two three", 15, false, true,
       {"End", "Ctrl+Left", "Tab"}, "one two three", 9, 8},
      {"Ctrl+Left twice", "one two three", 15, false, true,
       {"End", "Ctrl+Left", "Ctrl+Left", "Tab"}, "one two three", 9, 4},
      {"Ctrl+Right ends on the blank after the word", "one two three", 15, false, true,
       {"Home", "Ctrl+Right", "Tab"}, "one two three", 9, 4},
      {"Ctrl+Right stops at the end position", "one two three", 15, false, true,
       {"Home", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Tab"}, "one two three", 9, 14},
      {"Left stops at 1, Right at the width", "ab", 3, false, true,
       {"Left", "Left", "Right", "Right", "Right", "Right", "Tab"}, "ab", 9, 3},
      {"Ins switches to overwriting", "hello", 10, false, true, {"Ins", "Right", "\"X\"", "Tab"}, "hXllo", 9, 3},
      {"a control key is ignored: the selected value stays", "abc", 10, false, true, {"Ctrl+A", "Tab"}, "abc", 9, 1},
      {"a control key drops the selection: typing then inserts", "abc", 10, false, true, {"Ctrl+B", "\"x\"", "Tab"}, "xabc", 9, 2},
      {"an ordinary character past 127 is typed", "", 5, false, true, {"\"\xE9\"", "Tab"}, "\xE9", 9, 2},
      {"F10 leaves", "abc", 10, false, true, {"Right", "\"Z\"", "F10"}, "aZbc", -68, 3},
      {"a longer value is cut to the width", "abcdefgh", 4, false, true, {"Tab"}, "abcd", 9, 1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormsTest t;
    // The editor takes its insert mode from the context, so it is set before the call; a fresh
    // FormsTest starts with it off.
    t.c.edit.insert_mode = c.insert;
    // The field is drawn from the cursor's place, which is where the screen is read back below.
    t.s.set_cursor(kRow, kColumn);
    // All keys are queued before the call. If the editor waits past the last one, the fixture's
    // driver throws OutOfKeys.
    t.keys(c.keys);
    std::string text = c.text;
    // Mode 1 enters the field afresh with its value selected. The editor sets it to 2 when it
    // hands the field back to be resumed.
    int mode = 1, ending = 0;
    forms::edit_field(t.c, text, c.width, c.digits_only, mode, ending, kColour);
    EXPECT_EQ(text, c.result);
    EXPECT_EQ(ending, c.ending_key);
    EXPECT_EQ(t.c.edit.position, c.position);
    // Of the table's ending keys only F10 sets mode 2; Tab, Enter, Esc and the arrows leave it at
    // 1.
    EXPECT_EQ(mode, c.ending_key == -68 ? 2 : 1);
    std::string shown;
    for (int i = 0; i < c.width; ++i)
      shown += char(t.m.mem.read8(pc::FarPtr(0xB800, uint16_t(((kRow - 1) * 80 + kColumn - 1 + i) * 2))));
    EXPECT_EQ(shown, padded(c.result, c.width)) << "the screen shows what the field holds";
    // After editing the selection is gone, so every cell of the field is back in kColour.
    EXPECT_EQ(t.attrs(kRow, kColumn, kRow, kColumn + c.width - 1), (Rows{std::string(size_t(c.width), '#')}));
    EXPECT_TRUE(t.cursor_hidden());
  }
}

TEST(EditField, EnteringShowsTheValueSelectedAndResumingKeepsIt) {
  FormsTest t;
  t.c.edit.insert_mode = true;
  t.s.set_cursor(kRow, kColumn);
  std::string text = "abc";
  int mode = 1, ending = 0;
  t.then([&] {
    // On entry the three characters of "abc" are in the reversed colour and the cursor stands on
    // the field's first cell.
    EXPECT_EQ(t.attrs(kRow, kColumn, kRow, kColumn + 5), (Rows{"...###"}));
    EXPECT_EQ(t.cursor_row(), kRow);
    EXPECT_EQ(t.cursor_column(), kColumn);
    EXPECT_FALSE(t.cursor_hidden());
    t.keys({"Alt+Q"});  // no item of any form: the form hands the field back
  });
  forms::edit_field(t.c, text, 6, false, mode, ending, kColour);
  // Alt+Q's scan code is 10h. The editor returns it negated and sets mode 2, so the next call
  // resumes.
  EXPECT_EQ(ending, -0x10);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(t.attrs(kRow, kColumn, kRow, kColumn + 5), (Rows{"######"})) << "selection removed";

  // The second call resumes with mode 2. The value is still selected, so typing X replaces it and
  // the mode goes back to 1.
  t.then([&] {
    EXPECT_EQ(t.attrs(kRow, kColumn, kRow, kColumn + 5), (Rows{"...###"})) << "still selected";
    t.keys({"\"X\"", "Tab"});
  });
  forms::edit_field(t.c, text, 6, false, mode, ending, kColour);
  EXPECT_EQ(text, "X");
  EXPECT_EQ(mode, 1);
}

TEST(EditField, ResumingAfterTypingKeepsThePosition) {
  FormsTest t;
  t.c.edit.insert_mode = true;
  t.s.set_cursor(kRow, kColumn);
  std::string text = "abc";
  int mode = 1, ending = 0;
  // End puts the cursor after "abc" at 4, and typing d moves it to 5. F1 then hands the field back
  // with mode 2.
  t.keys({"End", "\"d\"", "F1"});
  forms::edit_field(t.c, text, 6, false, mode, ending, kColour);
  EXPECT_EQ(text, "abcd");
  EXPECT_EQ(mode, 2);
  // The cursor is put back on the field's first cell, as before the first call. The place inside
  // the field is kept in the context's edit position, so e is typed at 5.
  t.s.set_cursor(kRow, kColumn);
  t.keys({"\"e\"", "Tab"});
  forms::edit_field(t.c, text, 6, false, mode, ending, kColour);
  EXPECT_EQ(text, "abcde");
}

TEST(InsertMode, TogglingChangesOnlyTheCursorShape) {
  struct Case {
    int bottom;
    int insert_start, overwrite_start;
  };
  // In both cases insert mode starts one line above the bottom line, and overwriting starts at
  // half the bottom line rounded down: 7 gives 6 and 3, and 12 gives 11 and 6.
  for (const Case c : {Case{7, 6, 3}, Case{12, 11, 6}}) {
    FormsTest t;
    t.c.edit.bottom_line = c.bottom;
    t.s.hide_cursor();
    forms::toggle_insert_mode(t.c);
    EXPECT_TRUE(t.c.edit.insert_mode);
    uint16_t shape = t.m.bios().cursor_shape();
    // The mask drops bit 5 of the high byte, the bit that cursor_hidden reads. That bit stays set
    // because toggling leaves visibility alone.
    EXPECT_EQ(shape & 0x1F1F, c.insert_start << 8 | c.bottom);
    EXPECT_TRUE(t.cursor_hidden()) << "visibility is left alone";
    t.s.show_cursor();
    forms::toggle_insert_mode(t.c);
    shape = t.m.bios().cursor_shape();
    // The cursor was shown before this toggle, so the full shape is compared without a mask.
    EXPECT_EQ(shape, c.overwrite_start << 8 | c.bottom);
  }
}

TEST(NumberText, HasNoLeadingBlank) {
  EXPECT_EQ(forms::number_text(64), "64");
  EXPECT_EQ(forms::number_text(0), "0");
  EXPECT_EQ(forms::number_text(-5), "-5");
  // -32768 is the smallest 16-bit value; its text keeps the sign and all five digits.
  EXPECT_EQ(forms::number_text(-32768), "-32768");
}

}  // namespace
