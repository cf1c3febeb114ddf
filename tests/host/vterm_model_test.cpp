#include "host/pty/vterm_model.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "host/show_bytes.h"
#include "host/model_difference.h"

namespace {

using host::Monitor;
using host::VtermModel;

struct Screen {
  std::vector<uint8_t> cells;
  uint8_t ch(int row, int col) const { return cells[size_t((row * 80 + col) * 2)]; }
  uint8_t attr(int row, int col) const { return cells[size_t((row * 80 + col) * 2 + 1)]; }
};

Screen render(const std::string& output, Monitor monitor = Monitor::colour) {
  VtermModel model(25, 80);
  model.feed(reinterpret_cast<const uint8_t*>(output.data()), output.size());
  Screen s;
  s.cells.resize(25 * 80 * 2);
  model.copy_to(s.cells.data(), monitor);
  return s;
}

TEST(VtermModel, AttributesOfTheCell) {
  struct Case {
    const char* sgr;  // set before an "X" at the top left
    uint8_t colour;
    uint8_t mono;
  };
  const Case cases[] = {
      {"", 0x07, 0x07},
      {"\x1b[31m", 0x04, 0x07},            // ANSI red is PC colour 4
      {"\x1b[34;43m", 0x61, 0x07},         // blue on yellow (brown on the PC)
      {"\x1b[1;32m", 0x0A, 0x0F},          // bold makes it bright
      {"\x1b[92m", 0x0A, 0x07},            // bright green directly
      {"\x1b[104m", 0x97, 0x07},           // bright blue background: top bit
      {"\x1b[7m", 0x70, 0x70},             // reverse of the defaults
      {"\x1b[7;31;44m", 0x41, 0x70},       // reverse swaps the colours
      {"\x1b[4m", 0x07, 0x01},             // underline only on monochrome
      {"\x1b[1;4m", 0x0F, 0x09},
      {"\x1b[5m", 0x87, 0x87},             // blink
      {"\x1b[38;5;196m", 0x04, 0x07},      // 256 colours: pure red is nearer 4 than 12
      {"\x1b[38;5;203m", 0x0C, 0x07},      // a light red
      {"\x1b[38;5;63m", 0x09, 0x07},       // a light blue
      {"\x1b[48;5;240m", 0x87, 0x07},      // a dark grey background: top bit
      {"\x1b[48;5;250m", 0x77, 0x07},
      {"\x1b[38;5;3m", 0x06, 0x07},        // the first 16 are the ANSI ones
      {"\x1b[38;2;0;170;170m", 0x03, 0x07},  // true colour: cyan
      {"\x1b[38;2;250;250;250;48;2;10;0;0m", 0x0F, 0x07},
      {"\x1b[31m\x1b[0m", 0x07, 0x07},
  };
  for (const Case& c : cases) {
    const std::string out = std::string(c.sgr) + "X";
    EXPECT_EQ(render(out).attr(0, 0), c.colour) << show(c.sgr);
    EXPECT_EQ(render(out, Monitor::monochrome).attr(0, 0), c.mono) << show(c.sgr);
  }
}

TEST(VtermModel, CharactersBecomeCodePage437) {
  struct Case {
    const char* text;
    std::vector<uint8_t> expected;  // the first cells of row 0
  };
  const Case cases[] = {
      {"Hello", {'H', 'e', 'l', 'l', 'o'}},
      {"\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90", {0xDA, 0xC4, 0xBF}},  // box lines
      {"\xc3\xa9\xc3\xbc", {0x82, 0x81}},                                // e acute, u umlaut
      {"\xd7\x90!", {'?', '!'}},                                         // no Hebrew in 437
      {"\xe4\xb8\xad|", {'?', ' ', '|'}},                                // a wide character
      {"a\tb", {'a', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'b'}},
  };
  for (const Case& c : cases) {
    Screen s = render(c.text);
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(s.ch(0, int(i)), c.expected[i]) << show(c.text) << " column " << i;
  }
}

TEST(VtermModel, CursorPositionAndVisibility) {
  VtermModel model(25, 80);
  const std::string out = "\x1b[5;10Hx\x1b[?25l";
  model.feed(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  EXPECT_EQ(model.cursor_row(), 4);
  EXPECT_EQ(model.cursor_col(), 10);
  EXPECT_FALSE(model.cursor_visible());
  std::vector<uint8_t> cells(25 * 80 * 2);
  model.copy_to(cells.data(), Monitor::colour);
  EXPECT_FALSE(model.dirty());
  const std::string full = "\x1b[?25h\x1b[1;1H" + std::string(80, '-');
  model.feed(reinterpret_cast<const uint8_t*>(full.data()), full.size());
  EXPECT_TRUE(model.dirty());
  EXPECT_TRUE(model.cursor_visible());
  EXPECT_EQ(model.cursor_col(), 79);  // waiting to wrap, shown on the last column
}

TEST(VtermModel, ScreenScrollsAndClears) {
  std::string out;
  for (int i = 0; i < 30; ++i) out += "line " + std::to_string(i) + "\r\n";
  Screen s = render(out);
  EXPECT_EQ(s.ch(0, 5), '6');  // "line 6" scrolled to the top
  Screen cleared = render(out + "\x1b[2J\x1b[Hz");
  EXPECT_EQ(cleared.ch(0, 0), 'z');
  EXPECT_EQ(cleared.ch(1, 0), ' ');
}

TEST(VtermModel, KeysAsTheProgramsTerminalSendsThem) {
  struct Case {
    const char* mode;  // what the program set before
    uint16_t bios;     // scan << 8 | character
    const char* bytes;
  };
  const Case cases[] = {
      {"", 0x1E61, "a"},
      {"", 0x1C0D, "\r"},
      {"", 0x0E08, "\x7f"},        // Backspace sends DEL
      {"", 0x2E03, "\x03"},        // Ctrl+C reaches the program as a byte
      {"", 0x2C1A, "\x1a"},        // Ctrl+Z
      {"", 0x011B, "\x1b"},
      {"", 0x0000, "\x03"},        // Ctrl+Break
      {"", 0x4800, "\x1b[A"},
      {"\x1b[?1h", 0x4800, "\x1bOA"},  // application cursor keys
      {"", 0x4BE0, "\x1b[D"},      // grey arrow of an enhanced keyboard
      {"", 0x7300, "\x1b[1;5D"},   // Ctrl+Left
      {"", 0x5300, "\x1b[3~"},
      {"", 0x4900, "\x1b[5~"},
      {"", 0x3B00, "\x1bOP"},      // F1
      {"", 0x4400, "\x1b[21~"},    // F10
      {"", 0x8600, "\x1b[24~"},    // F12
      {"", 0x5400, "\x1b[1;2P"},   // Shift+F1
      {"", 0x0F00, "\x1b[Z"},      // Shift+Tab
      {"", 0x2E00, "\x1b" "c"},    // Alt+C
      {"", 0x7800, "\x1b" "1"},    // Alt+1
      {"", 0x0082, "\xc3\xa9"},    // code page 437 e acute as UTF-8
      {"", 0xFF00, ""},            // nothing a terminal has
  };
  for (const Case& c : cases) {
    VtermModel model(25, 80);
    model.feed(reinterpret_cast<const uint8_t*>(c.mode), std::string(c.mode).size());
    model.pending().clear();
    model.press(c.bios);
    char id[8];
    std::snprintf(id, sizeof id, "%04X", c.bios);
    EXPECT_EQ(show(model.pending()), show(c.bytes)) << id << " after " << show(c.mode);
  }
}

TEST(VtermModel, AnswersTheProgramsQueries) {
  VtermModel model(25, 80);
  const std::string q = "\x1b[6n";  // where is the cursor?
  model.feed(reinterpret_cast<const uint8_t*>(q.data()), q.size());
  EXPECT_EQ(show(model.pending()), show("\x1b[1;1R"));
}

TEST(VtermModel, NearestColour) {
  EXPECT_EQ(host::nearest_pc_colour(0, 0, 0), 0);
  EXPECT_EQ(host::nearest_pc_colour(255, 255, 255), 15);
  EXPECT_EQ(host::nearest_pc_colour(170, 85, 0), 6);
  EXPECT_EQ(host::nearest_pc_colour(160, 160, 160), 7);
  EXPECT_EQ(host::nearest_pc_colour(90, 90, 90), 8);
}

}  // namespace

namespace {

// libvterm 0.1.4 writes past its arrays on sequences with many parameters:
// they are dropped whole, and what follows them still shows.
TEST(VtermModel, OverlongControlSequencesAreDropped) {
  struct Case {
    std::string output;
    const char* row0;  // the start of the top row afterwards
  };
  const Case cases[] = {
      {"\x1b[" + std::string(40, ';') + "Hok", "ok"},
      {"\x1b[" + std::string(40, ':') + "Hok", "ok"},
      {"\x1b[48;2;1;" + std::string(19, ':') + "25Hok", "ok"},
      {"\x1b[" + std::string(300, '1') + "mok", "ok"},
      {"a\x1b[31\x1b[32mb", "ab"},          // Esc cancels, the next sequence counts
      {"a\x1b[3\x18" "b", "ab"},            // CAN cancels
      {"\x1b" "7x\x1b" "8y", "y"},         // other Esc sequences go through
      {"\x1b[2;3Hz", ""},
      {"\x1b[bok", "ok"},                  // a repeat of nothing: libvterm would hang
      {"x\x1b[3b", "xxxx"},
      {"\x1b\xc3\xa9ok", "\x82ok"},          // an Esc before UTF-8 starts nothing
      {"\x1b\x0f[" + std::string(40, ';') + "Hok", "ok"},  // a control inside Esc [
      {"\x1b&[" + std::string(40, ':') + "Hok", "ok"},      // an intermediate before [
      {"\x1b\x1b\xca[1b", ""},                             // Esc Esc: no hang on a repeat of nothing
      {"\x1b" "1\x1b[bok", "ok"},                            // an Esc sequence prints nothing
      {"\x1b(0q\x1b(Bq", "\xc4q"},                        // a character set: line drawing
  };
  for (const Case& c : cases) {
    // Whole, and split at every byte.
    for (int split : {0, 1}) {
      VtermModel model(25, 80);
      if (split) {
        for (char ch : c.output) model.feed(reinterpret_cast<const uint8_t*>(&ch), 1);
      } else {
        model.feed(reinterpret_cast<const uint8_t*>(c.output.data()), c.output.size());
      }
      std::vector<uint8_t> cells(25 * 80 * 2);
      model.copy_to(cells.data(), Monitor::colour);
      std::string row;
      for (size_t i = 0; i < std::strlen(c.row0); ++i) row.push_back(char(cells[i * 2]));
      EXPECT_EQ(row, c.row0) << show(c.output) << " split " << split;
    }
  }
  VtermModel model(25, 80);
  const std::string moved = "\x1b[2;3Hz";
  model.feed(reinterpret_cast<const uint8_t*>(moved.data()), moved.size());
  EXPECT_EQ(model.cursor_row(), 1);
  EXPECT_EQ(model.cursor_col(), 3);
}

}  // namespace

namespace {

void feed(VtermModel& model, const std::string& bytes) {
  model.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string top_row(VtermModel& model, size_t n) {
  std::vector<uint8_t> cells(25 * 80 * 2);
  model.copy_to(cells.data(), Monitor::colour);
  std::string row;
  for (size_t i = 0; i < n; ++i) row.push_back(char(cells[i * 2]));
  return row;
}

// libvterm 0.1.4 repeats (Esc [ b) its last glyph by stepping its width
// until the line is full: with nothing printed, after a control character
// (width -1) or a lone combining mark (width 0) it loops for ever. Text
// inside strings and sequences is no glyph.
TEST(VtermModel, RepeatsWhatLibvtermRepeatsAndNeverHangs) {
  struct Case {
    std::string output;
    const char* row0;
  };
  const Case cases[] = {
      {"x\x1b[3b", "xxxx"},
      {"\xc3\xa9\x1b[2b", "\x82\x82\x82"},                 // e acute
      {"\xe2\x94\x80\x1b[3b", "\xc4\xc4\xc4\xc4"},         // a box-drawing line
      {"a\x1b]0;title\x07\x1b[2b", "aaa"},                 // a string in between
      {"a\x1bP1$r\x1b\\\x1b[2b", "aaa"},
      {"a\x1b[31m\x1b[2b", "aaa"},
      {"\x1b]b\x1b[bok", "ok"},                            // "b" was inside the string
      {"\x1b](\x1b[bok", "ok"},
      {"\x1bP?\x1b[bok", "ok"},
      {"x\x1b[H\xcc\x81\x1b[5bok", "ok"},                  // a combining mark alone
      {"\x1b[?1b\x1b[1 bok", "ok"},                         // not repeats: a leader, an intermediate
      {"\x1b[2;5b", ""},
      // A C1 control as UTF-8 would move the cursor left: a no-break space.
      {"8\xc2\x90\x1b[2bok", "8\xff\xff\xffok"},
  };
  for (const Case& c : cases) {
    for (int split : {0, 1}) {
      VtermModel model(25, 80);
      if (split) {
        for (char ch : c.output) feed(model, std::string(1, ch));
      } else {
        feed(model, c.output);
      }
      EXPECT_EQ(top_row(model, std::strlen(c.row0)), c.row0) << show(c.output) << " split " << split;
    }
  }
}

// Runs work in a child process, which must end within the time given.
void expect_ends(const std::function<void()>& work, unsigned seconds, const std::string& what) {
  EXPECT_EXIT({
    ::alarm(seconds);
    work();
    std::_Exit(0);
  }, ::testing::ExitedWithCode(0), "") << what;
}

// Outputs that hung libvterm; each must end, whole or a byte at a time.
TEST(VtermModelDeathTest, OutputsThatHungLibvtermEnd) {
  const std::string cases[] = {
      "\x1b]b\x1b[b",
      "8\xc2\x90\x1b[b",
      "\x1bP?\x1b[b",
      "\x1b](\x1b[b",
      "@\xc2\x94\x1b[b",
      std::string("\x1b\xe1\x1b][b\xe1\t[b\x00@\x1b[b\x0f\x1b[b\x01\x10\x86\x18", 23),
      "\x1bN\x80\x1b[b",                // a single shift takes no character from this
      "\x1b[H\xcc\x81\x1b[99b",
      "\xf8\x88\x80\x80\x80\x1b[b",    // a five-byte form
      "a\xcc\x81\x1b[b",
  };
  for (const std::string& c : cases) {
    expect_ends(
        [&] {
          VtermModel whole(25, 80);
          feed(whole, c);
          VtermModel bytewise(25, 80);
          for (char ch : c) feed(bytewise, std::string(1, ch));
        },
        20, show(c));
  }
}

// Megabytes of random output, rich in repeats and strings, in random
// pieces: the model must get through them.
TEST(VtermModelDeathTest, RandomFloodEnds) {
  expect_ends(
      [] {
        std::mt19937 rng(20261213);
        VtermModel model(25, 80);
        static const char* const kPieces[] = {"\x1b[b", "\x1b[5b", "\x1b]", "\x1bP", "\x07", "\x1b\\",
                                              "\xcc\x81", "\xc2\x90", "\x1bN", "\r\n"};
        std::string out;
        for (int mb = 0; mb < 6; ++mb) {
          out.clear();
          while (out.size() < 1000000) {
            if (rng() % 4 == 0) out += kPieces[rng() % 10];
            else out.push_back(char(rng() & 0xFF));
          }
          for (size_t at = 0; at < out.size();) {
            const size_t n = std::min(out.size() - at, size_t(1 + rng() % 5000));
            model.feed(reinterpret_cast<const uint8_t*>(out.data() + at), n);
            model.pending().clear();
            at += n;
          }
        }
      },
      120, "random flood");
}

}  // namespace

namespace {

using model_compare::difference;

// Output such as programs write: mostly lines, floods of them, and now
// and then whatever changes the terminal's state.
std::string random_output(std::mt19937& rng) {
  static const char* const kStates[] = {
      "\x1b[1;31m", "\x1b[0m", "\x1b[7;44m", "\x1b[38;5;123m", "\x1b[H", "\x1b[5;10H", "\x1b[A", "\x1b[3C",
      "\x1b[2J", "\x1b[K", "\x1b[3;20r", "\x1b[r", "\x1b[1;25r", "\x1b[?69h", "\x1b[5;60s", "\x1b[?69l",
      "\x1b[?1049h", "\x1b[?1049l", "\x1b[?47h", "\x1b[?7l", "\x1b[?7h", "\x1b[4h", "\x1b[4l", "\x1b[20h",
      "\x1b[20l", "\x1b[?6h", "\x1b[?6l", "\x1b[?1h", "\x1b[?25l", "\x1b[?25h", "\x1bH", "\x1b[3g", "\x1b[g",
      "\x1b(0", "\x1b(B", "\x1b)0", "\x1b*0", "\x1b+0", "\x1bN", "\x1bO", "\x0e", "\x0f", "\x1bN", "\x1bO", "\x1bn", "\x1b]0;title\x07",
      "\x1b]2;x\r\n\x1b\\", "\x1bPq\r\n\x1b\\", "\x1b]", "\x1b[3b", "\x1b[b", "\x1b#6", "\x1b#3", "\x1b#5",
      "\x1b" "c", "\x1b" "D", "\x1bM", "\x1b" "E", "\x1b" "7", "\x1b" "8", "\x1b[2L", "\x1b[3M", "\x1b[2S",
      "\x1b[T", "\x1b[?2004h", "\x1b[?2004l", "\xc3\xa9", "\xe2\x94\x80", "\xe6\xbc\xa2", "\xcc\x81",
      "\xc2\x90", "\xff", "\xc3", "\t", "\r", "\n", "\x08", "\x1b[6n"};
  std::string out;
  const int pieces = 10 + int(rng() % 50);
  for (int p = 0; p < pieces; ++p) {
    const unsigned kind = rng() % 10;
    if (kind < 4) {
      out += kStates[rng() % (sizeof kStates / sizeof *kStates)];
    } else {
      // A few lines, or a flood; with CR LF as a terminal's output has it,
      // or bare LF now and then.
      const int lines = kind < 8 ? int(rng() % 5) : 30 + int(rng() % 200);
      const char* end = rng() % 8 == 0 ? "\n" : "\r\n";
      for (int l = 0; l < lines; ++l) {
        const int len = int(rng() % 100);
        for (int c = 0; c < len; ++c) out.push_back(char(rng() % 12 == 0 ? '\t' : 0x20 + rng() % 95));
        out += end;
      }
    }
  }
  return out;
}

// What only shows later: the modes (through the terminal's answers and
// the keys' encodings), the pen, tab stops, charsets, the glyph a repeat
// takes, the scroll region.
const std::string kProbe =
    "\x1b[6n\x1b[?1$p\x1b[?6$p\x1b[?7$p\x1b[?25$p\x1b[?69$p\x1b[?1049$p\x1b[?2004$p\x1b[4$p\x1b[20$p"
    "\x1b[2bZ\tq\xcc\x81\r\n\n\n" +
    std::string(300, 'w') + "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nend";

// Random output cut into random pieces gives the same screen, cursor and
// modes with the jump scroll as without it.
TEST(VtermModel, JumpScrollChangesNothingThatShows) {
  std::mt19937 rng(7);
  uint64_t skipped = 0;
  for (int round = 0; round < 150; ++round) {
    const std::string out = random_output(rng);
    VtermModel fast(25, 80, true);
    VtermModel slow(25, 80, false);
    for (size_t at = 0; at < out.size();) {
      const size_t n = std::min(out.size() - at, size_t(1 + rng() % 20000));
      fast.feed(reinterpret_cast<const uint8_t*>(out.data() + at), n);
      slow.feed(reinterpret_cast<const uint8_t*>(out.data() + at), n);
      at += n;
    }
    ASSERT_EQ(difference(fast, slow), "") << "round " << round;
    ASSERT_EQ(fast.bracketed_paste(), slow.bracketed_paste()) << "round " << round;
    fast.pending().clear();
    slow.pending().clear();
    feed(fast, kProbe);
    feed(slow, kProbe);
    for (uint16_t key : {0x4800, 0x3B00, 0x1C0D}) {
      fast.press(key);
      slow.press(key);
    }
    ASSERT_EQ(show(fast.pending()), show(slow.pending())) << "round " << round;
    ASSERT_EQ(difference(fast, slow), "") << "round " << round << " after the probe";
    skipped += fast.lines_skipped();
  }
  // The fast path was taken, and often.
  EXPECT_GT(skipped, 5000u);
}

}  // namespace
