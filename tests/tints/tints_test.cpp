// The colour pop-up over PAINTER's pattern: the chooser's layout and keys,
// the codes typed into the keyboard buffer, the preview's rendering.
#include <gtest/gtest.h>

#include "tints/chooser.h"
#include "tints/pop_up.h"
#include "tints/preview.h"
#include "utility_fixture.h"

namespace {

using namespace ukeys;

// Each key turns the selected attribute into a code: "~", then the foreground digit (low nibble),
// then the background digit (high nibble), so Enter on 1Eh gives "~E1". F or f puts "$" for the
// background, and B or b puts it for the foreground. Esc (27) and minus F10's scan code 44h (-68)
// give no code.
TEST(ColourCode, KeysGiveTheThreeKindsOfCode) {
  struct Case {
    int key;
    uint16_t selected;
    std::string want;
  };
  const Case cases[] = {{13, 0x07, "~70"}, {'F', 0x07, "~7$"}, {'b', 0x07, "~$0"},   {13, 0x1E, "~E1"},
                        {'f', 0x1E, "~E$"}, {'B', 0x1E, "~$1"}, {27, 0x1E, ""},      {-68, 0x1E, ""},
                        {13, 0x7F, "~F7"}};
  for (const Case& c : cases)
    EXPECT_EQ(tints::code_for_key(c.key, c.selected), c.want) << c.key << " on " << std::hex << c.selected;
}

// Three keys are left waiting, then a code is typed. The waiting keys go, and the buffer refills
// from offset 1Eh with one word per key, character low and scan code high, with interrupts enabled
// afterwards.
TEST(KeyboardBuffer, TypedKeysReplaceWhatWaits) {
  pc::Machine m;
  for (char c : std::string("xyz")) m.press_key(pc::KeyPress{0x2D, uint8_t(c), 0});
  for (int i = 0; i < 3; ++i) m.poll();
  namespace bda = pc::layout::bda;
  const auto word = [&](uint16_t off) { return m.mem.read16(pc::FarPtr(pc::layout::kBiosDataSeg, off)); };
  ASSERT_NE(word(bda::kKbdHead), word(bda::kKbdTail)) << "keys waiting";
  // A zero byte joins the byte after it into one extended key, so these four bytes make three
  // words: 007Eh, 0037h and 3B00h.
  tints::type_into_keyboard_buffer(m, std::string("~7\0\x3B", 4));
  EXPECT_EQ(word(bda::kKbdHead), 0x1E);
  EXPECT_EQ(word(bda::kKbdTail), 0x1E + 3 * 2);
  EXPECT_EQ(word(0x1E), 0x007E);
  EXPECT_EQ(word(0x20), 0x0037);
  EXPECT_EQ(word(0x22), 0x3B00) << "an extended key";
  EXPECT_TRUE(m.interrupts_enabled());
  tints::type_into_keyboard_buffer(m, "");
  EXPECT_EQ(word(bda::kKbdTail), 0x1E + 3 * 2) << "nothing typed changes nothing";
}

// Codes take no columns and colour from their place to the row's end; "~~" shows one "~", and "$"
// keeps that nibble of the current attribute. Worked: "~$4z" on base 1Eh keeps foreground E and
// sets background 4, giving 4Eh. A first code character that is not a colour digit gives its own
// byte, as "a" gives 61h.
TEST(PreviewRow, CodesColourTheRestOfTheRow) {
  pc::Machine m;
  screen::Screen s(m, pc::FarPtr(0x2000, 0));
  struct Case {
    const char* text;
    uint8_t base;
    std::string chars;  // the first characters shown; the rest blank
    std::vector<std::pair<int, uint8_t>> runs;  // attribute from this column on
  };
  const Case cases[] = {
      {"ab~E1cd", 0x17, "abcd", {{1, 0x17}, {3, 0x1E}}},
      {"x~~y", 0x17, "x~y", {{1, 0x17}}},
      {"~~~", 0x17, "~", {{1, 0x17}, {2, 0x20}}},  // a literal "~", then a code cut by the row's end
      {"row~", 0x17, "row", {{1, 0x17}, {4, 0x20}}},
      {"~$4z~1$w", 0x1E, "zw", {{1, 0x4E}, {2, 0x11}}},
      {"~a0q", 0x17, "q", {{1, 0x61}}},  // "a" is not a colour digit: its own code
      {"~F8blink", 0x07, "blink", {{1, 0x8F}}},
      {"", 0x17, "", {{1, 0x17}}},
      {"ab~12", 0x17, "ab", {{1, 0x17}, {3, 0x21}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Row 3 counts from one: it is read back as BIOS row 2, columns 0 to 79.
    tints::render_preview_row(s, 3, c.text, c.base);
    std::string want_chars = c.chars;
    want_chars.resize(80, ' ');
    std::string got_chars;
    for (int col = 0; col < 80; ++col) got_chars += char(m.mem.read8(m.bios().cell_address(0, 2, col)));
    EXPECT_EQ(got_chars, want_chars);
    // Each column takes the attribute of the last run starting at or before it, so runs must be
    // listed by ascending column.
    for (int col = 1; col <= 80; ++col) {
      uint8_t want = 0;
      for (const auto& [from, a] : c.runs)
        if (col >= from) want = a;
      ASSERT_EQ(m.mem.read8(m.bios().cell_address(0, 2, col - 1) + 1), want) << "column " << col;
    }
  }
}

// Each test starts with QMTINTS run once, exiting 0 and left resident, so its hotkey works in the
// PAINTER runs that follow.
struct TintsTest : UtilityTest {
  void SetUp() override {
    boot();
    ASSERT_EQ(run("QMTINTS"), 0);
    ASSERT_TRUE(resident_now());
  }
  std::pair<int, int> cursor() {
    int r = 0, c = 0;
    m->bios().cursor(0, r, c);
    return {r + 1, c + 1};
  }
  // Runs PAINTER with the hotkey, one tick, the given keys and a final Ctrl+Z, which PAINTER takes
  // as its signal to return.
  void pop_up(std::vector<UStep> keys) {
    std::vector<UStep> steps{press(kTints), ticks(1)};
    steps.insert(steps.end(), keys.begin(), keys.end());
    steps.push_back(press(kCtrlZ));
    run("PAINTER", "", steps);
  }
};

// The box spans columns 15 to 66, rows 3 to 18. Rows 4 to 11 hold backgrounds 0 to 7, each
// foreground three columns wide from column 17. The cursor starts at column 39, the middle of
// foreground 7 on background 0, which is 07h, the band's colour. The shadow, 08h over PAINTER's
// characters, lies one row down and two columns right.
TEST_F(TintsTest, ChooserLayout) {
  pop_up({check([&] {
            EXPECT_EQ(text(3, 15, 52), "\xDA" + std::string(50, '\xC4') + "\xBF");
            EXPECT_EQ(text(18, 15, 1), "\xC0");
            EXPECT_EQ(attr(3, 15), 0x70);
            EXPECT_EQ(text(4, 17, 6), " \xFE  \xFE ");
            EXPECT_EQ(attr(4, 17), 0x00);
            EXPECT_EQ(attr(4, 19), 0x00);
            EXPECT_EQ(attr(4, 20), 0x01);
            EXPECT_EQ(attr(11, 64), 0x7F);
            EXPECT_EQ(attr(4, 16), 0x70);
            EXPECT_EQ(attr(4, 65), 0x70);
            EXPECT_EQ(text(12, 16, 50), std::string(50, '\xC4'));
            EXPECT_EQ(text(13, 20, 42), " -=\xF0  Use Arrow Keys to Select Color  \xF0=- ");
            for (int c = 18; c <= 63; ++c) ASSERT_EQ(attr(13, c), 0x07) << "band " << c;
            EXPECT_EQ(attr(13, 17), 0x70);
            EXPECT_EQ(text(15, 18, 44), "Enter = Accept Color           F10 = Preview");
            EXPECT_EQ(text(16, 22, 37), "F = Foreground only        ESC = Exit");
            EXPECT_EQ(text(17, 22, 19), "B = Background only");
            EXPECT_EQ(m->mem.read16(cell(19, 17)), uint16_t(0x0800 | (pattern(19, 17) & 0xFF))) << "shadow";
            EXPECT_EQ(attr(4, 68), 0x08);
            EXPECT_EQ(attr(19, 16), pattern(19, 16) >> 8);
            EXPECT_EQ(attr(3, 67), pattern(3, 67) >> 8);
            EXPECT_EQ(cursor(), (std::pair{4, 39}));
            // Bit 2000h of the shape is clear, so the cursor is not hidden while the chooser is
            // up.
            EXPECT_FALSE(m->bios().cursor_shape() & 0x2000);
          }),
          press(kEsc)});
  EXPECT_TRUE(screen_is_pattern());
  EXPECT_EQ(cursor(), (std::pair{8, 4}));
  EXPECT_TRUE(painter_keys.empty());
}

// Right moves to foreground 8, whose middle is column 42, and Up from background 0 wraps to row
// 11, background 7. After the foreground wraps both ways and comes back to 0 on background 0,
// Enter types "~00".
TEST_F(TintsTest, ArrowsWrapAndTheBandFollows) {
  pop_up({press(kRight), check([&] {
            EXPECT_EQ(cursor(), (std::pair{4, 42}));
            EXPECT_EQ(attr(13, 18), 0x08);
          }),
          press(kUp), check([&] {
            EXPECT_EQ(cursor(), (std::pair{11, 42}));
            EXPECT_EQ(attr(13, 63), 0x78);
            EXPECT_EQ(attr(11, 41), 0x78) << "the palette stays";
          }),
          press(kDown), press(kLeft), press(kLeft), press(kLeft), press(kLeft), press(kLeft), press(kLeft), press(kLeft),
          press(kLeft), check([&] { EXPECT_EQ(cursor(), (std::pair{4, 18})); }), press(kLeft),
          check([&] { EXPECT_EQ(cursor(), (std::pair{4, 63})) << "foreground 0 wraps to 15"; }),
          press(kRight), check([&] { EXPECT_EQ(cursor(), (std::pair{4, 18})) << "foreground 15 wraps to 0"; }),
          press(kEnter)});
  EXPECT_EQ(painter_keys, (std::vector<int>{'~', '0', '0'}));
}

// painter_sleep keeps PAINTER from reading for 40 ticks, so the code must already have replaced
// the earlier keys when it reads.
TEST_F(TintsTest, CodesTypedOverKeysTypedAhead) {
  struct Case {
    pc::KeyPress key;
    std::vector<int> want;
  };
  const Case cases[] = {{kEnter, {'~', '7', '0'}}, {pc::KeyPress{0x21, 'F', pc::kLeftShift}, {'~', '7', '$'}},
                        {pc::KeyPress{0x30, 'b', 0}, {'~', '$', '0'}}, {kEsc, {}}};
  // The keys waiting when the pop-up starts reach the chooser, which ignores
  // them; nothing of them is left for the program.
  painter_sleep = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.ch);
    painter_keys.clear();
    // q and r are typed before the hotkey, so they wait in the buffer when the chooser opens.
    pop_up({press(ch('q')), press(ch('r')), press(kTints), ticks(1), press(c.key), check([&] {
              EXPECT_TRUE(screen_is_pattern()) << "the screen is back before the keys arrive";
            })});
    EXPECT_EQ(painter_keys, c.want);
  }
}

// Two Rights and a Down leave foreground 9 on background 1. Esc types nothing, but the next pop-up
// opens on that cell, row 5 column 45, and Enter types "~91".
TEST_F(TintsTest, EscKeepsTheCellForNextTime) {
  // Ctrl+C is an ordinary key to the chooser, and ignored.
  pop_up({press(kRight), press(kRight), press(kCtrlC), press(kDown), press(kEsc)});
  EXPECT_TRUE(painter_keys.empty());
  pop_up({check([&] { EXPECT_EQ(cursor(), (std::pair{5, 45})); }), press(kEnter)});
  EXPECT_EQ(painter_keys, (std::vector<int>{'~', '9', '1'}));
}

// F10 fills the screen with base colour 17h and puts a key line on row 25. f steps the foreground
// from 7 to 8. b and B both step the background, and seven presses take it from 1 through 7 and
// back to 0, giving 08h. The next preview opens on that kept 08h.
TEST_F(TintsTest, PreviewStepsItsBaseColourAndKeepsIt) {
  const std::vector<UStep> open{press(kF10)};
  pop_up({press(kF10), check([&] {
            EXPECT_EQ(text(25, 1, 77), "  F - Toggle Foreground Color     B - Toggle Background Color    ESC - Exit  ");
            EXPECT_EQ(attr(25, 80), 0x70);
            EXPECT_EQ(attr(1, 1), 0x17);
            EXPECT_EQ(attr(24, 80), 0x17);
          }),
          press(ch('f')), check([&] { EXPECT_EQ(attr(1, 1), 0x18); }),
          press(ch('b')), press(ch('B')), press(ch('b')), press(ch('b')), press(ch('b')), press(ch('b')),
          press(ch('b')), check([&] { EXPECT_EQ(attr(5, 5), 0x08) << "background 7 wraps to 0"; }),
          press(ch('x')), press(kEsc), check([&] {
            EXPECT_EQ(text(13, 20, 4), " -=\xF0") << "the chooser again";
            EXPECT_EQ(attr(13, 18), 0x07) << "with its band";
          }),
          press(kEsc)});
  EXPECT_TRUE(screen_is_pattern());
  pop_up({press(kF10), check([&] { EXPECT_EQ(attr(1, 1), 0x08); }), press(kEsc), press(kEsc)});
  EXPECT_TRUE(painter_keys.empty());
}

}  // namespace
