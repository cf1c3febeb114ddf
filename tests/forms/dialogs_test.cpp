// Message boxes, the range error of number fields and the colour picker:
// geometry, keys, and the screen given back.
#include <gtest/gtest.h>

#include "forms/colour_picker.h"
#include "forms/field_editor.h"
#include "forms/message_box.h"
#include "forms_fixture.h"

namespace {

using forms_test::FormsTest;
using forms_test::Rows;

// The frame characters are multi-byte UTF-8, so std::string(n, c) cannot repeat them; this
// concatenates whole strings instead.
std::string rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Counts the bells rung through the BIOS.
struct Bells : pc::ConsoleSink {
  // The bool adds 0 or 1, so only BEL bytes are counted.
  void teletype(uint8_t ch, int, int) override { rings += ch == 7; }
  void cursor_moved(int, int, int, int) override {}
  int rings = 0;
};

TEST(MessageBox, CannotFindTheInputFileBox) {
  FormsTest t;
  Bells bells;
  t.m.set_console(&bells);
  t.fill_pattern();
  const std::vector<uint8_t> before = t.video();
  t.s.set_cursor(8, 1);
  // These checks run inside the message_box call below, while the box is up. They end by queuing
  // the Enter that closes it.
  t.then([&] {
    EXPECT_EQ(t.text(8, 18, 14, 60), (Rows{
                                         "┌" + rep("─", 41) + "┐",
                                         "│" + rep(" ", 41) + "│",
                                         "│   Cannot find the specified input file  │",
                                         "│" + rep(" ", 41) + "│",
                                         "├" + rep("─", 41) + "┤",
                                         "│" + rep(" ", 17) + "< OK >" + rep(" ", 18) + "│",
                                         "└" + rep("─", 41) + "┘",
                                     }));
    // The cursor sits on the O of "< OK >": "<" is at column 36 after the left border and 17
    // spaces, and the O is at 38.
    EXPECT_EQ(t.attrs(13, 36, 13, 41), (Rows{"RrrrrR"})) << "the default button's brackets";
    // The attribute rows place the shadow two columns right of the frame from its second row down,
    // and on the row below the frame starting two columns in.
    EXPECT_EQ(t.attrs(8, 18, 8, 62), (Rows{rep("r", 43) + "??"}));
    EXPECT_EQ(t.attrs(9, 61, 14, 62), (Rows(6, "ss")));
    EXPECT_EQ(t.attrs(15, 18, 15, 62), (Rows{"??" + rep("s", 43)}));
    EXPECT_EQ(t.cursor_row(), 13);
    EXPECT_EQ(t.cursor_column(), 38);
    t.keys({"Enter"});
  });
  // The leading and trailing '|' add blank lines above and below the message, which are rows 9 and
  // 11. Empty buttons give a single OK, numbered 1. With the fifth argument true, one bell rings.
  EXPECT_EQ(forms::message_box(t.c, "", "|Cannot find the specified input file|", "", true, 0x47), 1);
  EXPECT_EQ(bells.rings, 1);
  EXPECT_EQ(t.video(), before) << "the screen under the box, shadow included, is back";
  t.m.set_console(nullptr);
}

TEST(MessageBox, KeysAndButtons) {
  struct Case {
    const char* name;
    std::string buttons;
    std::vector<std::string> keys;
    int result;
  };
  // Each button part starts with its hot character, and buttons are counted from 1. Esc gives -1,
  // and Shift+Tab from the first button wraps to the third.
  const Case cases[] = {
      {"Enter presses OK", "", {"Enter"}, 1},
      {"Space presses OK", "", {"Space"}, 1},
      {"Esc gives -1", "", {"Esc"}, -1},
      {"F1 and F10 do nothing in a box", "", {"F1", "F10", "Enter"}, 1},
      {"Alt plus a hot character", "YYes|NNo", {"Alt+N"}, 2},
      {"Tab moves to the next button", "YYes|NNo", {"Tab", "Enter"}, 2},
      {"Shift+Tab wraps", "YYes|NNo|CCancel", {"Shift+Tab", "Space"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormsTest t;
    t.s.set_cursor(8, 1);
    t.keys(c.keys);
    EXPECT_EQ(forms::message_box(t.c, "T", "Question?", c.buttons, false, 0x47), c.result);
  }
}

TEST(MessageBox, WidthFollowsTheLongestPart) {
  struct Case {
    const char* name;
    std::string text, buttons;
    int left, right;  // of the frame
    int bottom;
  };
  // Twelve lines put the bottom border at row 21, nine rows below a one-line box, so only ten
  // lines are laid out.
  const Case cases[] = {
      {"short text: 25 columns inside", "Hi", "", 24, 55, 12},
      {"long line", std::string(50, 'x'), "", 11, 67, 12},
      {"many buttons", "x", "AOne|BTwo|CThree|DFour|EFive", 9, 69, 12},
      {"ten lines at most", "1|2|3|4|5|6|7|8|9|10|11|12", "", 24, 55, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormsTest t;
    t.s.set_cursor(8, 1);
    t.then([&] {
      EXPECT_EQ(t.text(8, c.left, 8, c.left), (Rows{"┌"}));
      EXPECT_EQ(t.text(8, c.right, 8, c.right), (Rows{"┐"}));
      EXPECT_EQ(t.text(c.bottom, c.right, c.bottom, c.right), (Rows{"┘"}));
      t.keys({"Esc"});
    });
    forms::message_box(t.c, "", c.text, c.buttons, false, 0x47);
  }
}

TEST(EditNumber, OutOfRangeShowsTheErrorAndComesBackAtTheLimit) {
  struct Case {
    const char* name;
    int value, minimum, maximum;
    std::vector<std::string> keys;  // up to the box
    bool box;
    int result;
    int ending_key;
  };
  // An out-of-range entry comes back as the nearer limit: 99 gives 80, and 5 or an empty field,
  // read as 0, gives 23. With a minimum of 0 the empty field passes. Esc and F10 still run the
  // check. pending_key records the ending key: 9 Tab, 13 Enter, 27 Esc, -68 F10.
  const Case cases[] = {
      {"empty below the minimum gives the minimum", 64, 23, 80, {"Ctrl+K", "Tab"}, true, 23, 9},
      {"99 gives the maximum", 64, 23, 80, {"\"99\"", "Tab"}, true, 80, 9},
      {"Esc is held back by the range check", 64, 23, 80, {"\"99\"", "Esc"}, true, 80, 27},
      {"F10 too", 64, 23, 80, {"\"5\"", "F10"}, true, 23, -68},
      {"an empty margin is 0, in range", 5, 0, 20, {"Ctrl+K", "Tab"}, false, 0, 9},
      {"a value in range passes", 64, 23, 80, {"\"30\"", "Enter"}, false, 30, 13},
      {"an untouched value too wide for the field is checked whole", 300, 23, 80, {"Tab"}, true, 80, 9},
      {"an untouched negative value is checked whole", -5, 0, 20, {"Tab"}, true, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormsTest t;
    t.c.edit.insert_mode = true;
    t.fill_pattern();
    t.keys(c.keys);
    const std::string range = forms::number_text(c.minimum) + " - " + forms::number_text(c.maximum);
    bool boxed = false;
    if (c.box) {
      t.then([&] {
        boxed = true;
        EXPECT_EQ(t.text(9, 18, 10, 60)[1].find("Valid range for this number is " + range) != std::string::npos, true);
        EXPECT_EQ(t.attrs(9, 18, 9, 18), (Rows{"r"}));
        t.keys({"Enter"});
      });
      t.then([&] {
        const std::string shown = forms::number_text(c.result);
        // The result is padded to the field width of 2, so 0 shows as "0 ".
        EXPECT_EQ(t.text(5, 30, 5, 31)[0], shown + std::string(2 - shown.size(), ' '));
        EXPECT_EQ(t.attrs(5, 30, 5, 30), (Rows{"."})) << "entered afresh: selected";
        // After the box closes, the field is edited again. The case's ending key is pressed once
        // more, and that is the key pending_key must record.
        t.keys({c.ending_key == 27 ? "Esc" : c.ending_key == -68 ? "F10" : "Tab"});
      });
    }
    int value = c.value, mode = 1;
    forms::FormState st;
    // The maximum comes before the minimum in the argument list.
    forms::edit_number(t.c, 5, 30, value, 2, c.maximum, c.minimum, 0x70, mode, st);
    EXPECT_EQ(value, c.result);
    EXPECT_EQ(boxed, c.box);
    EXPECT_EQ(st.pending_key, c.ending_key);
  }
}

TEST(EditNumber, TheErrorBoxGeometry) {
  FormsTest t;
  t.keys({"Ctrl+K", "Tab"});
  t.then([&] {
    // 46 wide from column 17: frame columns 17-61, rows 8-14.
    EXPECT_EQ(t.text(8, 17, 14, 61), (Rows{
                                         "┌" + rep("─", 18) + " Error " + rep("─", 18) + "┐",
                                         "│" + rep(" ", 11) + "Entry is out of range" + rep(" ", 11) + "│",
                                         "│   Valid range for this number is 23 - 80  │",
                                         "│" + rep(" ", 43) + "│",
                                         "├" + rep("─", 43) + "┤",
                                         "│" + rep(" ", 18) + "< OK >" + rep(" ", 19) + "│",
                                         "└" + rep("─", 43) + "┘",
                                     }));
    EXPECT_EQ(t.cursor_row(), 13);
    // Enter closes the box; Tab then leaves the field, which now holds the minimum.
    t.keys({"Enter", "Tab"});
  });
  int value = 64, mode = 1;
  forms::FormState st;
  forms::edit_number(t.c, 8, 36, value, 2, 80, 23, 0x70, mode, st);
  EXPECT_EQ(value, 23);
}

TEST(ColourPicker, OpensOnTheColourWithItsPreview) {
  FormsTest t;
  t.fill_pattern();
  const std::vector<uint8_t> before = t.video();
  int colour = 0x17;
  t.then([&] {
    EXPECT_EQ(t.cursor_row(), 5);
    EXPECT_EQ(t.cursor_column(), 39);
    // The swatches are three columns each from column 17, one row per background from row 4. For
    // 0x17 the cursor is at row 4 + 1 and column 17 + 3 × 7 + 1 = 39.
    EXPECT_EQ(t.text(3, 15, 3, 66)[0], "┌" + rep("─", 21) + " Colors " + rep("─", 21) + "┐");
    EXPECT_EQ(t.text(4, 17, 4, 22)[0], " ■  ■ ");
    EXPECT_EQ(t.attrs(4, 17, 4, 19)[0], "???") << "black on black";
    EXPECT_EQ(t.text(12, 15, 12, 66)[0], "├" + rep("─", 50) + "┤");
    EXPECT_EQ(t.text(13, 20, 13, 61)[0], " -=≡  Use Arrow Keys to Select Color  ≡=- ");
    EXPECT_EQ(t.attrs(13, 17, 13, 64)[0], "#" + rep("b", 46) + "#");
    EXPECT_EQ(t.attrs(11, 17, 11, 19)[0], "###") << "black on light grey";
    EXPECT_EQ(t.attrs(15, 17, 15, 68)[0], rep("s", 52));
    t.keys({"Esc"});
  });
  // Esc returns 0, leaves the colour untouched and restores the screen under the picker and its
  // shadow.
  EXPECT_EQ(forms::pick_colour(t.c, colour), 0);
  EXPECT_EQ(colour, 0x17);
  EXPECT_EQ(t.video(), before);
}

TEST(ColourPicker, ArrowsWrapAndEnterOrTabChoose) {
  struct Case {
    int start;
    std::vector<std::string> keys;
    int result, colour;
  };
  // Left and Right wrap the low nibble within a row (0x10 to 0x1F), and Up and Down wrap the rows
  // (0x05 to 0x75). Moving up or down drops the 0x80 bit (0x8A to 0x7A or 0x0A), while Left keeps
  // it. Home and "x" change nothing. Enter and Tab return -1; Esc returns 0.
  const Case cases[] = {
      {0x10, {"Left", "Enter"}, -1, 0x1F},  {0x1F, {"Right", "Tab"}, -1, 0x10},
      {0x05, {"Up", "Enter"}, -1, 0x75},    {0x75, {"Down", "Enter"}, -1, 0x05},
      {0x17, {"Down", "Right", "Enter"}, -1, 0x28},
      {0x17, {"Down", "Esc"}, 0, 0x17},
      {0x8A, {"Up", "Enter"}, -1, 0x7A},    {0x8A, {"Down", "Enter"}, -1, 0x0A},
      {0x8A, {"Left", "Enter"}, -1, 0x89},  {0x80, {"Left", "Enter"}, -1, 0x8F},
      {0x17, {"\"x\"", "Home", "Enter"}, -1, 0x17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.start);
    FormsTest t;
    t.keys(c.keys);
    int colour = c.start;
    EXPECT_EQ(forms::pick_colour(t.c, colour), c.result);
    EXPECT_EQ(colour, c.colour);
  }
}

TEST(ColourPicker, F1ShowsHelpAndKeepsTheSelection) {
  FormsTest t;
  int colour = 0x17;
  // With no show_help, F1 opens a box saying QUILLM.HLP cannot be found. After Enter the cursor is
  // back on 0x18, at column 17 + 24 + 1 = 42, still visible.
  t.keys({"Right", "F1"});
  t.then([&] {
    // 33 columns wide from column 24, at row 8.
    EXPECT_EQ(t.text(9, 24, 11, 56), (Rows{"│     Cannot find the file     │ ",
                                          "│                              │ ",
                                          "│          QUILLM.HLP          │ "}));
    t.keys({"Enter"});
  });
  t.then([&] {
    EXPECT_EQ(t.cursor_row(), 5);
    EXPECT_EQ(t.cursor_column(), 42);
    EXPECT_FALSE(t.cursor_hidden());
    EXPECT_EQ(t.attrs(13, 20, 13, 20)[0], "?");
    t.keys({"Enter"});
  });
  EXPECT_EQ(forms::pick_colour(t.c, colour), -1);
  EXPECT_EQ(colour, 0x18);

  // With help available, the topic the caller set is shown, and no box.
  FormsTest u;
  int topic = 0;
  u.c.help_topic = 17;
  // With show_help set, F1 passes the caller's help_topic to it and opens no box; Esc then ends
  // the picker with 0.
  u.c.show_help = [&](int n) {
    topic = n;
    return 0;
  };
  u.keys({"F1", "Esc"});
  EXPECT_EQ(forms::pick_colour(u.c, colour), 0);
  EXPECT_EQ(topic, 17);
}

}  // namespace
