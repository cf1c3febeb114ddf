// The form engine: drawing, focus moves, check boxes, buttons, hot keys
// and leaving the form, on a small form of every item kind.
#include <gtest/gtest.h>

#include "forms/form.h"
#include "forms_fixture.h"

namespace {

using forms::FormItem;
using forms::FormState;
using forms::ItemTable;
using forms::LabelTable;
using forms_test::FormsTest;
using forms_test::Rows;

// Key codes as the form sees them: ASCII for keys with a character, and negated BIOS scan codes
// for the rest (F1 is 3Bh, so -59).
constexpr int kTab = 9, kEnter = 13, kEsc = 27, kSpace = 32, kShiftTab = -15, kUp = -72,
              kLeft = -75, kDown = -80, kRight = -77, kF1 = -59, kF10 = -68;
// Negated scan codes of the Alt letter keys; alt_scan_code gives the same 31h for 'n' below.
constexpr int kAltM = -0x32, kAltN = -0x31, kAltC = -0x2E, kAltQ = -0x10;

// 1 text field, two check boxes sharing the hot key M, two buttons (the
// first without a hot character).
struct SmallForm {
  // The first character of each label is its hot character and is not drawn; a blank one, as in "
  // OK", means none. Entry 0 starts empty, and draw_form fills it with the hot-key table.
  LabelTable labels{"", "NName  [     ]", "MMark me", "mmore Mark", " OK", "CCancel"};
  // Indexes match the labels, and entry 0 is unused. The second number is the item's value: the
  // first check box starts clear and the second checked (-1). The buttons sit on row 7 at columns
  // 5 and 15.
  ItemTable items{{}, {forms::kTextField, 0, 3, 5, 0, 12, 0, 17}, {forms::kCheckBox, 0, 4, 5},
                  {forms::kCheckBox, -1, 5, 5}, {forms::kButton, 0, 7, 5}, {forms::kButton, 0, 7, 15}};
  FormState st;
};

TEST(Form, DrawsItemsHotCharactersAndTheDefaultButton) {
  FormsTest t;
  SmallForm f;
  forms::draw_form(t.s, f.st, f.labels, f.items);
  EXPECT_EQ(t.text(3, 5, 7, 26), (Rows{
                                     "Name  [     ]         ",
                                     "[ ] - Mark me         ",
                                     "[X] - more Mark       ",
                                     "                      ",
                                     "< OK >    < Cancel >  ",
                                 }));
  // N of "Name", M of "Mark", the second item's first "m" (case counts),
  // C of "Cancel"; the default button's brackets; nothing for " OK".
  EXPECT_EQ(t.attrs(3, 5, 7, 26), (Rows{
                                      "H############.........",
                                      "######H######.........",
                                      "######H########.......",
                                      "......................",
                                      "H####H....##H#######..",
                                  }));
  // With no item given beforehand, the focus goes to item 1 and the first button is the default
  // (action 1).
  EXPECT_EQ(f.st.current, 1);
  EXPECT_EQ(f.st.action, 1);
  // A normal colour of 0 gives the highlight 7Fh.
  EXPECT_EQ(f.st.highlight_colour, 0x7F);
  EXPECT_EQ(f.items[1].value, 1) << "a text field is entered afresh";
  EXPECT_EQ(f.items[5].value, 2) << "the second button";
  // The second button starts at column 15, and its right edge is expected at 23.
  EXPECT_EQ(f.items[5].right, 15 + 1 + 7);
  EXPECT_EQ(f.items[1].top, 3);
  EXPECT_EQ(f.items[1].bottom, 3);
  // Byte i holds the hot-key scan code of item i+1. N and M give 31h and 32h, and both check boxes
  // share 32h. The blank hot character of " OK" gives 0, and C gives 2Eh.
  EXPECT_EQ(f.labels[0], std::string("\x31\x32\x32\0\x2E", 5));
  EXPECT_TRUE(t.cursor_hidden()) << "a text field's cursor is the editor's business";
}

// current ends negative when a key leaves the form, holding the negated number of the item it left
// from. action is -1 after Esc and otherwise a button's number, as stored in that button's value.
struct KeyCase {
  const char* name;
  int start;              // focused item before the keys
  std::vector<int> keys;  // pending keys, one step each
  int current;
  int action;
  int mark2, mark3;  // check box values afterwards
};

TEST(Form, KeysMoveTheFocusToggleAndPress) {
  const KeyCase cases[] = {
      {"Tab on the last item wraps to the first", 5, {kTab}, 1, 1, 0, -1},
      {"Shift+Tab on the first wraps to the last", 1, {kShiftTab}, 5, 2, 0, -1},
      {"Up and Left go back", 3, {kUp, kLeft}, 1, 1, 0, -1},
      {"Down and Right go on", 1, {kDown, kRight}, 3, 1, 0, -1},
      {"Space toggles a check box", 3, {kSpace}, 3, 1, 0, 0},
      {"Enter on a check box only moves on", 2, {kEnter}, 3, 1, 0, -1},
      {"Enter on a text field only moves on", 1, {kEnter}, 2, 1, 0, -1},
      {"focus on a button makes it the default", 1, {kShiftTab}, 5, 2, 0, -1},
      {"Alt selects the lower item of two with the key, and toggles it", 1, {kAltM}, 2, 1, -1, -1},
      {"Alt on a text field focuses it without leaving", 3, {kAltN}, 1, 1, 0, -1},
      {"an Alt key of no item does nothing", 2, {kAltQ}, 2, 1, 0, -1},
      {"Esc leaves with -1", 2, {kEsc}, -2, -1, 0, -1},
      {"Enter on a button presses it", 5, {kEnter}, -5, 2, 0, -1},
      {"Space on a button presses it", 4, {kSpace}, -4, 1, 0, -1},
      {"Alt plus a button's key presses it", 1, {kAltC}, -5, 2, 0, -1},
      {"F1 and F10 mean nothing to a form without their items", 2, {kF1, kF10}, 2, 1, 0, -1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormsTest t;
    SmallForm f;
    // draw_form keeps a focus set beforehand: starting at 5, Tab wraps to 1 rather than going to
    // 2.
    f.st.current = c.start;
    forms::draw_form(t.s, f.st, f.labels, f.items);
    for (int k : c.keys) {
      // Each step consumes its pending key and sets it back to 0, which is checked below.
      f.st.pending_key = k;
      forms::form_key_step(t.s, f.st, f.labels, f.items);
    }
    EXPECT_EQ(f.st.current, c.current);
    EXPECT_EQ(f.st.action, c.action);
    EXPECT_EQ(f.items[2].value, c.mark2);
    EXPECT_EQ(f.items[3].value, c.mark3);
    EXPECT_EQ(f.st.pending_key, 0);
    // Rows 4 and 5 at column 6 are the mark cells of the two check boxes, so the screen must
    // follow their values.
    EXPECT_EQ(t.text(4, 6, 5, 6), (Rows{c.mark2 ? "X" : " ", c.mark3 ? "X" : " "}));
  }
}

TEST(Form, APressedButtonFlashesAndEscDoesNot) {
  {
    FormsTest t;
    SmallForm f;
    f.st.current = 5;
    forms::draw_form(t.s, f.st, f.labels, f.items);
    f.st.pending_key = kEnter;
    forms::form_key_step(t.s, f.st, f.labels, f.items);
    // After a press, the whole ten-cell Cancel button is left in the reversed colour 07h.
    EXPECT_EQ(t.attrs(7, 15, 7, 24), (Rows{".........."}));
  }
  {
    FormsTest t;
    SmallForm f;
    f.st.current = 5;
    forms::draw_form(t.s, f.st, f.labels, f.items);
    // Even with a refresh still asked for, Esc presses nothing.
    f.st.refresh = 1;
    f.st.pending_key = kEsc;
    forms::form_key_step(t.s, f.st, f.labels, f.items);
    EXPECT_EQ(f.st.action, -1);
    // The drawing is unchanged: the default button's brackets at columns 15 and 24 and the hot C
    // at 17 stay highlighted.
    EXPECT_EQ(t.attrs(7, 15, 7, 24), (Rows{"H#H######H"}));
  }
}

TEST(Form, FocusMovesRepaintTheDefaultButtonAndPlaceTheCursor) {
  FormsTest t;
  SmallForm f;
  forms::draw_form(t.s, f.st, f.labels, f.items);
  struct Step {
    int key, row, column;
    const char* brackets;  // attributes of the two buttons' bracket cells
  };
  // Starting on the text field, each Tab moves one item on. A check box puts the cursor on column
  // 6, between its brackets. A button puts it on the first character after "< ", and focus on
  // button 5 moves the highlighted brackets from the first button to the second.
  const Step steps[] = {
      {kTab, 4, 6, "HH##"},    // check box: the mark cell
      {kTab, 5, 6, "HH##"},
      {kTab, 7, 7, "HH##"},    // button: its first text character
      {kTab, 7, 17, "##HH"},
  };
  for (const Step& s : steps) {
    f.st.pending_key = s.key;
    forms::form_key_step(t.s, f.st, f.labels, f.items);
    EXPECT_EQ(t.cursor_row(), s.row);
    EXPECT_EQ(t.cursor_column(), s.column);
    EXPECT_FALSE(t.cursor_hidden());
    // Bracket cells: columns 5 and 10 hold the first button's brackets, and 15 and 24 the
    // second's.
    const std::string got = {t.attrs(7, 5, 7, 5)[0][0], t.attrs(7, 10, 7, 10)[0][0],
                             t.attrs(7, 15, 7, 15)[0][0], t.attrs(7, 24, 7, 24)[0][0]};
    EXPECT_EQ(got, s.brackets) << "focus on item " << f.st.current;
  }
}

TEST(Form, ColoursAndHotKeyCodes) {
  // reverse_colour swaps the two nibbles and keeps only the low three bits of the new background:
  // 1Fh gives 71h, not F1h.
  EXPECT_EQ(forms::reverse_colour(0x70), 0x07);
  EXPECT_EQ(forms::reverse_colour(0x47), 0x74);
  EXPECT_EQ(forms::reverse_colour(0x1F), 0x71);
  struct Highlight {
    int normal, highlight;
  };
  // Each case keeps the background and sets the foreground to 0Fh, or to 07h when it already is
  // 0Fh; a normal colour of 0 gives 7Fh.
  for (const Highlight h : {Highlight{0, 0x7F}, Highlight{0x47, 0x4F}, Highlight{0x7F, 0x77},
                            Highlight{0x1E, 0x1F}}) {
    FormsTest t;
    SmallForm f;
    f.st.normal_colour = h.normal;
    forms::draw_form(t.s, f.st, f.labels, f.items);
    EXPECT_EQ(f.st.highlight_colour, h.highlight) << std::hex << h.normal;
  }
  // Letters map to their key's scan code whatever the case. Digits 1 to 9 give 78h to 80h, and 0
  // gives 81h. A blank, punctuation and characters past 127 give 0.
  const std::pair<char, int> codes[] = {{'A', 0x1E}, {'a', 0x1E}, {'Z', 0x2C}, {'n', 0x31}, {'1', 0x78},
                                        {'9', 0x80}, {'0', 0x81}, {' ', 0},    {'-', 0},    {'\xE9', 0}};
  for (auto [ch, code] : codes) EXPECT_EQ(forms::alt_scan_code(ch), code) << ch;
}

TEST(Form, AHotKeyTableOnceBuiltIsKept) {
  FormsTest t;
  SmallForm f;
  f.labels[0] = std::string("\0\0\x10\0\0", 5);  // Alt+Q for item 3 only
  forms::draw_form(t.s, f.st, f.labels, f.items);
  f.st.pending_key = kAltQ;
  // Item 3 answers Alt+Q from the table alone, although no label has Q as its hot character.
  forms::form_key_step(t.s, f.st, f.labels, f.items);
  EXPECT_EQ(f.st.current, 3);
  // Drawing again with a non-empty table leaves it as it was, instead of building a new one from
  // the labels.
  forms::draw_form(t.s, f.st, f.labels, f.items);
  EXPECT_EQ(f.labels[0], std::string("\0\0\x10\0\0", 5));
}

TEST(Form, AStepWithNoKeyReadsOne) {
  FormsTest t;
  SmallForm f;
  forms::draw_form(t.s, f.st, f.labels, f.items);
  t.keys({"Tab"});
  t.m.poll();  // the keyboard interrupt puts it in the BIOS buffer
  // With pending_key at 0 the step reads the key itself and acts on it, so Tab moves the focus
  // from 1 to 2.
  forms::form_key_step(t.s, f.st, f.labels, f.items);
  EXPECT_EQ(f.st.current, 2);
}

}  // namespace
