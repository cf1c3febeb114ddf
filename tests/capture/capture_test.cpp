// The capture pop-up over PAINTER's pattern: the box, its limits and
// strips, the colour kept between activations, the help panel, the saved
// file read back as the builder reads it, and the failed saves.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder/colour_codes.h"
#include "builder/generator.h"
#include "builder/memory_io.h"
#include "builder/settings.h"
#include "viewer/document.h"
#include "capture/pop_up.h"
#include "capture/save.h"
#include "utility_fixture.h"

namespace {

using namespace ukeys;

// A box in the screen's 1-based rows and columns, all four edges inclusive; the defaulted == lets
// EXPECT_EQ compare two boxes directly.
struct Rect {
  int top, left, bottom, right;
  bool operator==(const Rect&) const = default;
};
// Prints a box as "top,left to bottom,right", so a failed comparison shows both corners.
std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << r.top << "," << r.left << " to " << r.bottom << "," << r.right;
}

// Every test here starts with QMCAPTUR installed: it must exit with 0 and still be resident before
// the body runs.
struct CaptureTest : UtilityTest {
  void SetUp() override {
    boot();
    ASSERT_EQ(run("QMCAPTUR"), 0);
    ASSERT_TRUE(resident_now());
  }
  // The box as the screen shows it: the cells of rows 1 to 24 in colour;
  // every other cell must show the pattern.
  Rect box_on_screen(uint8_t colour) {
    // Starts inverted so that the first cell found in the colour sets all four edges; if no cell
    // has the colour, the result stays {99, 99, 0, 0}.
    Rect r{99, 99, 0, 0};
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        if (attr(row, col) != colour) continue;
        r = Rect{std::min(r.top, row), std::min(r.left, col), std::max(r.bottom, row), std::max(r.right, col)};
      }
    // A second pass checks the whole screen against the box: inside it, each cell keeps the
    // pattern's character under the box colour; outside it, each cell is exactly the pattern. It
    // stops at the first wrong cell so that one fault gives one failure.
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        const bool inside = row >= r.top && row <= r.bottom && col >= r.left && col <= r.right;
        // The attribute is the high byte and the character the low byte; for example, colour 70h
        // over a pattern word 1E41h must read 7041h.
        const uint16_t want = inside ? uint16_t(colour << 8 | (pattern(row, col) & 0xFF)) : pattern(row, col);
        if (m->mem.read16(cell(row, col)) != want) {
          ADD_FAILURE() << "cell " << row << "," << col << " is " << std::hex << m->mem.read16(cell(row, col));
          return r;
        }
      }
    return r;
  }
  // Pops up over PAINTER, runs the keys, checks, leaves with Esc.
  void pop_up_and(std::vector<UStep> keys, std::function<void()> f) {
    // One tick follows the hot key before the pop-up's own keys are pressed.
    std::vector<UStep> steps{press(kCapture), ticks(1)};
    steps.insert(steps.end(), keys.begin(), keys.end());
    steps.push_back(check(std::move(f)));
    // Esc closes the pop-up; the Ctrl+Z after it is pressed for PAINTER, so that the run returns.
    steps.push_back(press(kEsc));
    steps.push_back(press(kCtrlZ));
    run("PAINTER", "", steps);
  }
};

// n presses of the same key, each as its own step.
std::vector<UStep> times(int n, pc::KeyPress k) { return std::vector<UStep>(size_t(n), press(k)); }

// The cases show the code form: a tilde, then the foreground digit, then the background digit, so
// 07h gives "~70" and 8Fh gives "~F8". A code is written only where the attribute changes, and
// "~$$" closes a coded line. Without codes, only the characters are kept and nothing closes the
// line.
TEST(CapturedLine, CodesWhereTheAttributeChanges) {
  struct Case {
    const char* what;
    std::vector<uint16_t> cells;
    bool codes;
    std::string want;
  };
  const Case cases[] = {
      {"one colour 07h", {0x0741, 0x0742, 0x0720}, true, "~70AB ~$$"},
      {"blink and bright background", {0x8F41}, true, "~F8A~$$"},
      {"a change and back", {0x1E61, 0x1E62, 0x0763, 0x1E64}, true, "~E1ab~70c~E1d~$$"},
      {"no codes: the characters alone", {0x1E61, 0x0762, 0x7E20}, false, "ab "},
      {"a tilde doubled with codes", {0x077E, 0x0741}, true, "~70~~A~$$"},
      {"a tilde kept without codes", {0x077E}, false, "~"},
  };
  for (const Case& c : cases) EXPECT_EQ(capture::coded_line(c.cells, c.codes), c.want) << c.what;
}

TEST_F(CaptureTest, BoxMovesAndResizesWithinItsLimits) {
  struct Case {
    const char* what;
    std::vector<UStep> keys;
    Rect want;
  };
  // Joins two key lists, so that one case can move the box first and then resize it.
  auto then = [](std::vector<UStep> a, const std::vector<UStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The box starts at rows 5 to 19 and columns 10 to 69, which is 15 rows by 60 columns. Moves
  // stop at the screen edges, and row 25 is never used. Shrinking stops at one row or at 32
  // columns (10 to 41 after 40 presses). Once an edge is against the limit, growing extends the
  // box the other way.
  const Case cases[] = {
      {"as it starts", {}, {5, 10, 19, 69}},
      {"down stops above row 25", times(10, kDown), {10, 10, 24, 69}},
      {"up to row 1", times(10, kUp), {1, 10, 15, 69}},
      {"left to column 1", times(12, kLeft), {5, 1, 19, 60}},
      {"right to column 80", times(12, kRight), {5, 21, 19, 80}},
      {"growing from row 24 grows upwards", then(times(5, kDown), {press(shifted(kDown))}), {9, 10, 24, 69}},
      {"as high as 24 rows at most", times(30, shifted(kDown)), {1, 10, 24, 69}},
      {"one row at least", times(20, shifted(kUp)), {5, 10, 5, 69}},
      {"32 columns at least", times(40, shifted(kLeft)), {5, 10, 19, 41}},
      {"80 columns at most, growing leftwards", times(30, shifted(kRight)), {5, 1, 19, 80}},
      {"keypad digits with Shift", {press(keypad_digit('8')), press(keypad_digit('4')), press(keypad_digit('2')),
                                    press(keypad_digit('2')), press(keypad_digit('6')), press(keypad_digit('6'))},
       {5, 10, 20, 70}},
      {"digits without Shift do nothing", {press(ch('8')), press(ch('2'))}, {5, 10, 19, 69}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Zeroed, so a case whose check never runs fails against its expected box.
    Rect got{};
    pop_up_and(c.keys, [&] { got = box_on_screen(0x70); });
    EXPECT_EQ(got, c.want);
    // After Esc, every cell is back to PAINTER's pattern.
    EXPECT_TRUE(screen_is_pattern()) << "restored after the pop-up";
  }
}

TEST_F(CaptureTest, ColourKeptBetweenActivationsTheBoxNot) {
  Rect first{}, second{};
  pop_up_and({press(ch('c')), press(ch('C')), press(kUp), press(shifted(kLeft))},
             [&] { first = box_on_screen(0x20); });
  EXPECT_EQ(first, (Rect{4, 10, 18, 68}));
  // At the second activation, the colour is still 20h but the box is back at its starting place.
  pop_up_and({}, [&] { second = box_on_screen(0x20); });
  EXPECT_EQ(second, (Rect{5, 10, 19, 69}));
  // Four steps on from 20h: 31h, 4Fh, then back to the first, 70h.
  pop_up_and(times(3, pc::KeyPress{0x2E, 'c', 0}), [&] { second = box_on_screen(0x70); });
  EXPECT_EQ(second, (Rect{5, 10, 19, 69}));
}

TEST_F(CaptureTest, TitleBarHelpPanelAndCursor) {
  int row = 0, col = 0;
  pop_up_and({}, [&] {
    // Columns 1 to 79 of row 25 hold the title padded with spaces. The whole row is in 70h, and
    // bit 2000h of the cursor shape shows the cursor hidden while the pop-up is up.
    EXPECT_EQ(text(25, 1, 79), std::string(capture::kTitle) + std::string(3, ' '));
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(attr(25, c), 0x70) << c;
    EXPECT_TRUE(m->bios().cursor_shape() & 0x2000) << "hidden";
  });
  // F1 puts the help panel over rows 5 to 20 and columns 6 to 76, with a blank row at its top. The
  // title bar is removed while the panel shows, so row 25 shows the pattern. Any key, here 'x',
  // dismisses the panel and brings back the box and the title bar.
  pop_up_and({press(kF1), check([&] {
    EXPECT_EQ(text(6, 9, 60), capture::kBanner);
    EXPECT_EQ(text(7, 9, 60), std::string(60, '\xC4'));
    EXPECT_EQ(text(9, 17, 48), "Use the cursor keys to position the box over the");
    EXPECT_EQ(text(13, 17, 41), "while holding down one of the Shift keys.");
    EXPECT_EQ(text(15, 17, 42), "    C - Toggles color      ESC - Exits TSR");
    EXPECT_EQ(text(18, 27, 25), "Press any Key to Continue");
    EXPECT_EQ(text(5, 6, 71), std::string(71, ' '));
    EXPECT_EQ(attr(5, 6), 0x70);
    EXPECT_EQ(attr(20, 76), 0x70);
    EXPECT_EQ(m->mem.read16(cell(21, 6)), pattern(21, 6));
    EXPECT_EQ(m->mem.read16(cell(25, 1)), pattern(25, 1)) << "no title bar under the panel";
  }), press(ch('x'))}, [&] {
    EXPECT_EQ(box_on_screen(0x70), (Rect{5, 10, 19, 69}));
    EXPECT_EQ(attr(25, 80), 0x70);
  });
  // After the pop-up, the BIOS cursor, which is 0-based, is back where PAINTER had it, and it is
  // visible again.
  m->bios().cursor(0, row, col);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 3);
  EXPECT_FALSE(m->bios().cursor_shape() & 0x2000);
  // No key pressed inside the pop-up reaches PAINTER.
  EXPECT_TRUE(painter_keys.empty()) << "the pop-up's keys stay with it";
}

TEST_F(CaptureTest, BreakKeysAreSwallowed) {
  const std::vector<uint32_t> before = vectors();
  // Ctrl+C and Ctrl+Break inside the pop-up leave the box as it is, reach no one, and leave what
  // vectors() reports unchanged.
  pop_up_and({press(kCtrlC), press(kCtrlBreak)}, [&] { EXPECT_EQ(box_on_screen(0x70), (Rect{5, 10, 19, 69})); });
  EXPECT_TRUE(painter_keys.empty());
  EXPECT_EQ(vectors(), before);
}

// The saved file, read as the builder reads it: codes converted to their
// stored form, then every stored code applied to the characters after it.
std::vector<std::vector<uint16_t>> read_back(const std::string& file) {
  std::vector<std::vector<uint16_t>> rows;
  size_t at = 0;
  while (at < file.size()) {
    // Each line ends at a CR LF, and the scan resumes just past the two bytes.
    const size_t end = file.find("\r\n", at);
    std::string line = file.substr(at, end - at);
    at = end + 2;
    // The conversion works in place and returns the new length; from then on, a stored code is a
    // zero byte followed by the foreground byte and then the background byte.
    const int n = builder::convert_colour_codes(reinterpret_cast<uint8_t*>(line.data()), int(line.size()));
    std::vector<uint16_t> cells;
    uint8_t attr = 0;
    for (int i = 0; i < n; ++i) {
      const uint8_t b = uint8_t(line[size_t(i)]);
      // A zero counts as a colour code only when two bytes follow it within the converted length.
      if (b == 0 && i + 2 < n) {
        attr = uint8_t(uint8_t(line[size_t(i + 2)]) << 4 | uint8_t(line[size_t(i + 1)]));
        i += 2;
      } else if (b != 0) {
        cells.push_back(uint16_t(attr << 8 | b));
      } else {
        // A zero with no room for a code after it ends the line's scan.
        i = n;  // the end-of-line code
      }
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST_F(CaptureTest, SavedFileReproducesTheBox) {
  const std::vector<uint32_t> before = vectors();
  // Down moves the box to rows 6 to 20, and Shift+Right widens it to columns 10 to 70. Enter then
  // opens the name field.
  std::vector<UStep> steps{press(kCapture), ticks(1), press(kDown), press(shifted(kRight)), press(kEnter)};
  for (const UStep& s : typed("cap.txt")) steps.push_back(s);
  // The first Enter accepts the name and the second answers the colour question, so the file is
  // saved with codes. The result shows on the title bar until the next Enter.
  steps.insert(steps.end(), {press(kEnter), press(kEnter), check([&] {
                               EXPECT_EQ(text(25, 1, 40), " Text saved in cap.txt   Press Return.  ");
                             }),
                             press(kEnter), press(kCtrlZ)});
  run("PAINTER", "", steps);
  const std::string file = dir.read("cap.txt");
  const auto rows = read_back(file);
  // 15 rows of 61 cells, each matching the pattern cell it was taken from.
  ASSERT_EQ(rows.size(), 15u) << file;
  for (int r = 0; r < 15; ++r) {
    ASSERT_EQ(rows[size_t(r)].size(), 61u) << "row " << r;
    for (int c = 0; c < 61; ++c) ASSERT_EQ(rows[size_t(r)][size_t(c)], pattern(6 + r, 10 + c)) << r << "," << c;
  }
  EXPECT_TRUE(screen_is_pattern());
  EXPECT_EQ(vectors(), before);
  EXPECT_TRUE(painter_keys.empty());
  // A new name raises no beep.
  EXPECT_EQ(bells.count, 0);

  // Without codes: the characters alone, replacing the file after a beep.
  steps = {press(kCapture), ticks(1), press(shifted(kUp)), press(kEnter)};
  for (const UStep& s : typed("CAP.TXT")) steps.push_back(s);
  steps.insert(steps.end(), {press(kEnter), press(kEnter), press(ch('n')), press(kEnter), press(kEnter), press(kCtrlZ)});
  run("PAINTER", "", steps);
  EXPECT_EQ(bells.count, 1) << "the file exists";
  std::string want;
  // 14 rows of 60 characters, each followed by CR LF.
  for (int r = 5; r <= 18; ++r) {
    for (int c = 10; c <= 69; ++c) want += char(pattern(r, c) & 0xFF);
    want += "\r\n";
  }
  EXPECT_EQ(dir.read("cap.txt"), want);
}

TEST_F(CaptureTest, DocumentProgramShowsTheCapturedColours) {
  // 32 columns, a new colour in every cell: the longest line the builder
  // keeps whole (136 characters).
  std::vector<UStep> steps{press(kCapture), ticks(1)};
  // 28 steps from 60 columns leave the 32-column minimum.
  for (int i = 0; i < 28; ++i) steps.push_back(press(shifted(kLeft)));
  steps.push_back(press(kEnter));
  for (const UStep& s : typed("DOC.TXT")) steps.push_back(s);
  steps.insert(steps.end(), {press(kEnter), press(kEnter), press(kEnter), press(kCtrlZ)});
  run("PAINTER", "", steps);
  const std::string text = dir.read("DOC.TXT");
  ASSERT_FALSE(text.empty());

  // The builder turns the captured text into a document program with default settings and no
  // bookmarks. The viewer then opens that program and reads page 1, so the colours are checked
  // after the whole round trip.
  builder::Settings settings;
  settings.set_defaults();
  settings.empty_bookmarks();
  builder::MemorySource src(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  builder::MemorySink sink;
  builder::generate_document(settings, 0, src, sink);
  viewer::MemorySource program(sink.bytes.data(), sink.bytes.size());
  viewer::Document doc;
  std::string error;
  ASSERT_TRUE(viewer::open_document(program, doc, error)) << error;
  std::vector<std::string> lines;
  ASSERT_TRUE(viewer::page_lines(doc, program, 1, lines, error)) << error;
  ASSERT_EQ(lines.size(), 15u);
  for (int r = 0; r < 15; ++r) {
    std::vector<uint16_t> cells;
    uint8_t attr = 0;
    const std::string& line = lines[size_t(r)];
    for (size_t i = 0; i < line.size(); ++i) {
      // In the viewer's lines, as in the stored form, a zero byte starts a code of a foreground
      // byte and then a background byte.
      if (line[i] != 0) {
        cells.push_back(uint16_t(attr << 8 | uint8_t(line[i])));
        continue;
      }
      ASSERT_LT(i + 2, line.size()) << "a code cut short in row " << r;
      attr = uint8_t(uint8_t(line[i + 2]) << 4 | uint8_t(line[i + 1]));
      i += 2;
    }
    ASSERT_EQ(cells.size(), 32u) << "row " << r;
    // The box covers rows 5 to 19 and columns 10 to 41 of the pattern.
    for (int c = 0; c < 32; ++c) ASSERT_EQ(cells[size_t(c)], pattern(5 + r, 10 + c)) << r << "," << c;
  }
}

using FieldTest = UtilityTest;

TEST_F(FieldTest, EditsInPlaceWithTheAdaptersCursor) {
  struct Case {
    pc::Adapter adapter;
    // Each adapter has its own shapes for overwrite and insert mode, and the field switches
    // between them.
    uint16_t normal, inserting;  // cursor shapes
  };
  for (const Case& c : {Case{pc::Adapter::vga, 0x0607, 0x0007}, Case{pc::Adapter::mda, 0x0B0C, 0x050C}}) {
    SCOPED_TRACE(int(c.adapter));
    boot(pc::MachineConfig{.adapter = c.adapter});
    run("QMCAPTUR");
    // The name field holds 40 characters from column 28 of row 25.
    auto field = [&] { return text(25, 28, 40); };
    auto column = [&] {
      int r = 0, col = 0;
      m->bios().cursor(0, r, col);
      // The BIOS column is 0-based, so 1 is added to match text().
      return col + 1;
    };
    std::vector<UStep> steps{press(kCapture), ticks(1), press(kEnter)};
    for (const UStep& s : typed("abcdef")) steps.push_back(s);
    steps.insert(steps.end(), {check([&] {
                                 EXPECT_EQ(m->bios().cursor_shape(), c.normal);
                                 // After six characters, the cursor sits just past them, at column
                                 // 34.
                                 EXPECT_EQ(column(), 34);
                               }),
                               press(pc::KeyPress{0x47, 0, 0}),  // Home
                               press(pc::KeyPress{0x52, 0, 0}),  // Ins
                               press(ch('X')), check([&] {
                                 // Ins switches to insert mode, so X goes in at the start and
                                 // pushes the rest right.
                                 EXPECT_EQ(m->bios().cursor_shape(), c.inserting);
                                 EXPECT_EQ(field(), "Xabcdef" + std::string(33, ' '));
                               }),
                               press(pc::KeyPress{0x52, 0, 0}), press(ch('Y')),
                               press(pc::KeyPress{0x53, 0, 0}),  // Del
                               press(pc::KeyPress{0x4F, 0, 0}),  // End
                               check([&] {
                                 EXPECT_EQ(field(), "XYcdef" + std::string(34, ' '));
                                 EXPECT_EQ(column(), 34);
                               }),
                               press(pc::KeyPress{0x0E, 0x08, 0}),  // Backspace
                               press(kLeft), press(kLeft), press(kRight), check([&] {
                                 EXPECT_EQ(field(), "XYcde" + std::string(35, ' '));
                                 EXPECT_EQ(column(), 32);
                               }),
                               press(kEsc), press(kCtrlZ)});
    run("PAINTER", "", steps);
    EXPECT_TRUE(screen_is_pattern());
  }
  // A full field: End stays on the last position, typing there overwrites it.
  std::vector<UStep> steps{press(kCapture), ticks(1), press(kEnter)};
  for (const UStep& s : typed(std::string(41, 'n'))) steps.push_back(s);
  // With all 40 places filled, End stops on the last place, and 'z' overwrites the character
  // there.
  steps.insert(steps.end(), {press(pc::KeyPress{0x4F, 0, 0}), press(ch('z')), check([&] {
                               EXPECT_EQ(text(25, 28, 40), std::string(39, 'n') + "z");
                             }),
                             press(kEsc), press(kCtrlZ)});
  run("PAINTER", "", steps);
}

TEST_F(CaptureTest, SaveDialogueEndsWithoutWriting) {
  dir.write("KEEP.TXT", "kept");
  struct Case {
    const char* what;
    std::vector<UStep> keys;
  };
  auto with_name = [](const std::string& name, std::vector<UStep> after) {
    std::vector<UStep> v{press(kEnter)};
    for (const UStep& s : typed(name)) v.push_back(s);
    v.insert(v.end(), after.begin(), after.end());
    return v;
  };
  // Each case ends the dialogue at a different point. None of them may touch KEEP.TXT or create
  // NEW.TXT, and each must leave the screen restored and PAINTER without keys.
  const Case cases[] = {
      {"Esc at the name", with_name("KEEP.TXT", {press(kEsc)})},
      {"an empty name", with_name("", {press(kEnter)})},
      {"a blank name", with_name("   ", {press(kEnter)})},
      {"Esc at the replace question", with_name("KEEP.TXT", {press(kEnter), press(kEsc)})},
      {"Esc at the colour question", with_name("NEW.TXT", {press(kEnter), press(kEsc)})},
      {"No to replacing, then Esc at the name shown again",
       with_name("KEEP.TXT", {press(kEnter), press(ch('n')), press(kEnter), check([&] {
                                // After No to replacing, the name question comes back with the
                                // typed name still in the field.
                                EXPECT_EQ(text(25, 1, 26), capture::kAskName);
                                EXPECT_EQ(text(25, 28, 9), "KEEP.TXT ");
                              }),
                              press(kEsc)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UStep> steps{press(kCapture), ticks(1)};
    steps.insert(steps.end(), c.keys.begin(), c.keys.end());
    steps.push_back(press(kCtrlZ));
    run("PAINTER", "", steps);
    EXPECT_EQ(dir.read("KEEP.TXT"), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/NEW.TXT"));
    EXPECT_TRUE(screen_is_pattern());
    EXPECT_TRUE(painter_keys.empty());
  }
}

// A failed save beeps twice and says why on the title bar; a new name is not
// left behind, and a file it was to replace stays as it was.
TEST_F(CaptureTest, FailedSaveSaysWhyAndKeepsWhatWasThere) {
  struct Case {
    const char* what;
    std::string name;
    std::function<void()> fault;
    std::string old;  // the file's bytes before, "" for a new name
    std::string line;
  };
  // Each case gives the exact reason shown at the start of row 25; the fault is armed before the
  // run.
  const Case cases[] = {
      {"no such directory", "NODIR\\X.TXT", [] {}, "", " Not saved: no such directory.   Press Return. "},
      {"a full disk", "FULL.TXT", [&] { faulty.disk_full_after(300); }, "", " Not saved: the disk is full.   Press Return. "},
      {"a full disk over a file", "OLD.TXT", [&] { faulty.disk_full_after(300); }, "old bytes\r\n",
       " Not saved: the disk is full.   Press Return. "},
      {"a critical error", "C:CRIT.TXT", [&] { faulty.critical_on_open("C:"); }, "", " Not saved: disk error.   Press Return. "},
      {"the printer", "PRN", [] {}, "", " Not saved: access denied.   Press Return. "},
  };
  const std::vector<uint32_t> before = vectors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bells.count = 0;
    // An existing file is written before its fault is armed, so that only the save meets the
    // fault.
    if (!c.old.empty()) dir.write(c.name, c.old);
    c.fault();
    std::vector<UStep> steps{press(kCapture), ticks(1), press(kEnter)};
    for (const UStep& s : typed(c.name)) steps.push_back(s);
    steps.push_back(press(kEnter));
    // A name that exists adds the replace question; Enter answers yes, and that question adds a
    // third beep.
    if (!c.old.empty()) steps.push_back(press(kEnter));  // replace: Y
    std::string shown;
    // Enter answers the colour question, and the title bar is read then. The next Enter dismisses
    // the message, and 'q' must reach PAINTER afterwards.
    steps.insert(steps.end(), {press(kEnter), check([&] { shown = text(25, 1, 60); }), press(kEnter), press(ch('q')),
                               press(kCtrlZ)});
    run("PAINTER", "", steps);
    // Both faults are set back before the checks, so the next case runs without them.
    faulty.disk_full_after(~0ull);
    faulty.critical_on_open("\x01");
    EXPECT_EQ(shown.substr(0, c.line.size()), c.line);
    EXPECT_EQ(bells.count, c.old.empty() ? 2 : 3);
    if (c.old.empty()) {
      // A failed save under a new name leaves the directory with no file at all.
      EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing left behind";
    } else {
      EXPECT_EQ(dir.read(c.name), c.old);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
      // The old file is removed, so that the next case starts with an empty directory.
      std::filesystem::remove(dir.path() + "/" + c.name);
    }
    EXPECT_TRUE(screen_is_pattern());
    EXPECT_EQ(vectors(), before);
    EXPECT_EQ(painter_keys, std::vector<int>{'q'}) << "the program goes on";
    painter_keys.clear();
  }
}

// Replacing a file through a symbolic link replaces the file it leads to;
// the link stays, and nothing else is left beside either.
TEST_F(CaptureTest, ReplacingThroughALinkKeepsTheLink) {
  std::filesystem::create_directory(dir.path() + "/real");
  dir.write("real/notes.txt", "old");
  std::filesystem::create_symlink("real/notes.txt", dir.path() + "/LINK.TXT");
  std::vector<UStep> steps{press(kCapture), ticks(1), press(kEnter)};
  for (const UStep& s : typed("LINK.TXT")) steps.push_back(s);
  // Enter accepts the name and raises the replace question, Enter says yes, 'n' and Enter choose
  // characters only, and the last Enter dismisses the result.
  steps.insert(steps.end(), {press(kEnter), press(kEnter), press(ch('n')), press(kEnter), press(kEnter), press(kCtrlZ)});
  run("PAINTER", "", steps);
  EXPECT_EQ(bells.count, 1);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/LINK.TXT"));
  const std::string saved = dir.read("real/notes.txt");
  // The default box of 15 rows by 60 columns saved without codes makes lines of 60 characters plus
  // CR LF.
  EXPECT_EQ(saved.size(), 15u * 62u) << saved;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "/real"), {}), 1);
  // The top directory holds only "real" and the link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// A name that is taken is asked about even when it leads nowhere.
TEST_F(CaptureTest, DanglingLinkAsksBeforeItIsReplaced) {
  std::filesystem::create_symlink("nowhere", dir.path() + "/LINK.TXT");
  std::vector<UStep> steps{press(kCapture), ticks(1), press(kEnter)};
  for (const UStep& s : typed("LINK.TXT")) steps.push_back(s);
  std::string asked;
  // The replace question is read before the answer. No to replacing brings back the name question,
  // and Esc then ends the dialogue without writing.
  steps.insert(steps.end(), {press(kEnter), check([&] { asked = text(25, 1, 36); }), press(ch('n')), press(kEnter),
                             press(kEsc), press(kCtrlZ)});
  run("PAINTER", "", steps);
  EXPECT_EQ(asked, std::string(capture::kAskReplace));
  EXPECT_EQ(bells.count, 1);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/LINK.TXT"));
  // Since nothing was written, the link's target is still not created.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/nowhere"));
}

}  // namespace
