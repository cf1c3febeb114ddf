// The viewer as a user meets it: a document, keys, and the screen that
// results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/settings.h"
#include "viewer/dialogs.h"
#include "viewer/key_script.h"
#include "viewer/record.h"
#include "viewer_support.h"

namespace {

using viewer_test::make_document;
using viewer_test::numbered_lines;
namespace key = viewer::key;

// Runs one document program with a command tail and a list of keys. The script opens the document
// when the object is built, keys() keeps the exit status in rc, which stays -1 until a run, and
// row and text read the resulting screen, with rows counted from 1.
struct ViewerRun {
  // Declared before script because members are built in declaration order, and script is given the
  // bytes of file while it is built.
  std::string file;
  viewer::KeyScript script;
  int rc = -1;
  explicit ViewerRun(std::string f, pc::MachineConfig config = {})
      : file(std::move(f)), script(reinterpret_cast<const uint8_t*>(file.data()), file.size(), config) {
    std::string error;
    EXPECT_TRUE(script.open(error)) << error;
  }
  // Returns *this, so a run can be followed by reads of the screen in the same expression.
  ViewerRun& keys(const std::string& tail, const std::vector<int>& k) {
    rc = script.run(tail, k);
    return *this;
  }
  std::string row(int r) const { return script.screen_row(r); }
  // Trailing blanks cut, for readable comparisons.
  std::string text(int r) const {
    std::string s = row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

// Each character becomes one key, whose code is the char's value, so typed("/x") is the keys '/'
// and 'x'.
std::vector<int> typed(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }
// Takes a by value and appends b, so key sequences can be chained with + without changing either
// operand.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Three pages of 30 numbered lines each (MaxLines 30).
std::string three_pages() {
  return make_document(numbered_lines(90), [](builder::Settings& s) { s.set_max_lines(30); });
}

// Without options the menu shows the document and company names that make_document sets. /NOMENU,
// in either case, and the skip_menu setting both put the text straight at row 2. An empty /page:
// does not stop the text from opening.
TEST(Viewer, MenuShowsTheNamesUnlessSkipped) {
  ViewerRun a(make_document("hello\r\n"));
  a.keys("", {});
  EXPECT_NE(a.script.screen().find("Doc"), std::string::npos) << a.script.screen();
  EXPECT_NE(a.script.screen().find("Company"), std::string::npos);
  EXPECT_EQ(a.script.attribute(1, 1), 0x06) << "MenuBackgroundColor";
  EXPECT_EQ(a.rc, 0);

  for (const char* tail : {" /NOMENU", " /nomenu /page:"}) {
    ViewerRun b(make_document("hello\r\n"));
    b.keys(tail, {});
    EXPECT_EQ(b.text(2), "hello") << tail;
    EXPECT_EQ(b.script.attribute(2, 1), 0x17) << "ColorTextColor";
  }
  ViewerRun c(make_document("hello\r\n", [](builder::Settings& s) { s.set_skip_menu(true); }));
  c.keys("", {});
  EXPECT_EQ(c.text(2), "hello");
}

// "Stay resident" is offered only where the host has a PC to stay in
// (qmdos) and the document allows it; elsewhere T reads the document as any
// other key does.
TEST(Viewer, MenuOffersStayingResidentOnlyWhereItCan) {
  // hot_key is what the host reports. A key is offered only when the hot key is not empty and the
  // document allows staying resident.
  struct Case {
    const char* hot_key;
    bool allowed;
    bool offered;
  };
  const Case cases[] = {
      {"Ctrl+Alt+R", true, true},
      {"", true, false},
      {"Ctrl+Alt+R", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hot_key) + (c.allowed ? " allowed" : " not allowed"));
    auto document = [&] {
      return make_document("hello\r\n", [&](builder::Settings& s) { s.set_tsr_enabled(c.allowed); });
    };
    ViewerRun menu(document());
    // Set before keys() so that the run reads this host state. Each case makes two runs: one
    // checks what the menu shows, the other checks what T does.
    menu.script.host.hot_key = c.hot_key;
    menu.keys("", {});
    EXPECT_EQ(menu.script.screen().find("<T> - Stay resident") != std::string::npos, c.offered)
        << menu.script.screen();

    ViewerRun t(document());
    t.script.host.hot_key = c.hot_key;
    t.keys("", {'T'});
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.script.host.stayed, c.offered);
    if (!c.offered) {
      EXPECT_EQ(t.text(2), "hello") << "T reads the document";
    }
  }
}

// Each tail opens one page. An empty number, 0, a page past the last one, a number with a letter
// before it and a number too large for an int all open page 1.
TEST(Viewer, PageOptionOpensThatPageAndBadNumbersPageOne) {
  struct Case {
    const char* tail;
    const char* top;
  };
  const Case cases[] = {
      {" /NOMENU /PAGE:2", "line 31"}, {" /NOMENU /PAGE:3", "line 61"}, {" /NOMENU /PAGE:", "line 1"},
      {" /NOMENU /PAGE:0", "line 1"},  {" /NOMENU /PAGE:4", "line 1"},  {" /NOMENU /PAGE:x2", "line 1"},
      {" /NOMENU /PAGE:99999999999", "line 1"},
  };
  for (const Case& c : cases) {
    ViewerRun r(make_document(numbered_lines(90), [](builder::Settings& s) {
      s.set_max_lines(30);
      // Without break rows, the top text row is the page's first line and not the " Page n " break
      // row.
      s.set_show_page_breaks(false);
    }));
    r.keys(c.tail, {});
    EXPECT_EQ(r.text(2), c.top) << c.tail;
  }
}

TEST(Viewer, MovingKeysPlaceTheText) {
  struct Case {
    std::vector<int> keys;
    const char* top;     // first text row
    const char* bottom;  // last text row
  };
  const Case cases[] = {
      {{}, "line 1", "line 23"},
      {{key::kDown}, "line 2", "line 24"},
      {{key::kDown, key::kDown, key::kUp}, "line 2", "line 24"},
      {{key::kUp}, "line 1", "line 23"},
      {{key::kPgDn}, "line 24", "line 45"},  // the page break row counts as a row
      {{key::kPgDn, key::kPgDn, key::kPgUp}, "line 24", "line 45"},
      {{key::kEnd}, "line 68", "line 90"},
      {{key::kEnd, key::kHome}, "line 1", "line 23"},
      {{key::kEnd, key::kDown, key::kPgDn}, "line 68", "line 90"},
  };
  for (const Case& c : cases) {
    ViewerRun r(three_pages());
    r.keys(" /NOMENU", c.keys);
    EXPECT_EQ(r.text(2), c.top) << r.script.screen();
    EXPECT_EQ(r.text(24), c.bottom) << r.script.screen();
  }
  ViewerRun breaks(three_pages());
  breaks.keys(" /NOMENU", {key::kPgDn});
  EXPECT_NE(breaks.row(9).find(" Page 2 "), std::string::npos) << breaks.script.screen();
  EXPECT_EQ(breaks.text(10), "line 31");
  EXPECT_NE(breaks.row(1).find("Page 1 of 3  Line 24"), std::string::npos) << breaks.row(1);
}

// The line is 10 digits plus 103 columns, 113 columns in all. Right and Left move by 1 column and
// Tab by 5, and none of them goes below 0. Ctrl+Right scrolls to 33 = 113 - 80, which puts the
// line's end at the right edge, and Tab cannot pass that.
TEST(Viewer, HorizontalKeysStopAtTheWidestLine) {
  const std::string wide = std::string(100, 'a') + "END";  // 103 columns
  struct Case {
    std::vector<int> keys;
    int left;  // columns scrolled off
  };
  const Case cases[] = {
      {{key::kRight}, 1},       {{key::kRight, key::kLeft, key::kLeft}, 0},
      {{key::kTab, key::kTab}, 10}, {{key::kTab, key::kShiftTab}, 0},
      {{key::kCtrlRight}, 33},  {{key::kCtrlRight, key::kTab}, 33},
      {{key::kCtrlRight, key::kCtrlLeft}, 0},
  };
  for (const Case& c : cases) {
    ViewerRun r(make_document("0123456789" + wide + "\r\n"));
    r.keys(" /NOMENU", c.keys);
    const std::string line = "0123456789" + wide;
    // What row 2 should show is the 80 columns that start at the scrolled-off count.
    EXPECT_EQ(r.text(2), line.substr(size_t(c.left), 80)) << c.left;
  }
}

// The code's first character after ~ is the foreground and the second is the background. On base
// 0x17, ~E1 gives 0x1E and ~4$ keeps the base's background 1, which gives 0x14. The 8 visible
// characters end at column 8, so the tab adds 8 blanks and z lands at column 17.
TEST(Viewer, ColourCodesPaintTheTextFromTheBaseColour) {
  // ~E1 yellow on blue, ~$$ back to the base, ~4$ red on the base background.
  ViewerRun r(make_document("ab~E1cd~$$ef~4$gh\tz\r\n"));
  r.keys(" /NOMENU", {});
  EXPECT_EQ(r.text(2), "abcdefgh        z") << "codes take no room; a tab reaches the next stop";
  const uint8_t want[] = {0x17, 0x17, 0x1E, 0x1E, 0x17, 0x17, 0x14, 0x14};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.script.attribute(2, i + 1), want[i]) << i;
  // Shift+F and Shift+B change the base colour, and the codes' "$" halves
  // with it (f and b move, as in less).
  ViewerRun f(make_document("ab~4$gh\r\n"));
  // F and B move the base from 0x17 to 0x28, and the ~4$ code takes its background from the new
  // base, which gives 0x24.
  f.keys(" /NOMENU", {'F', 'B'});
  EXPECT_EQ(f.script.attribute(2, 1), 0x28);
  EXPECT_EQ(f.script.attribute(2, 3), 0x24);
  // A monochrome adapter starts from MonoTextColor.
  ViewerRun mono(make_document("ab\r\n"), pc::MachineConfig{.adapter = pc::Adapter::mda});
  mono.keys(" /NOMENU", {});
  EXPECT_EQ(mono.script.attribute(2, 1), 0x07);
}

TEST(Viewer, SearchFindsVisibleTextAcrossColourChangesOnly) {
  const std::string text =
      "first line\r\n"
      "a wo~E1rd split by a colour\r\n"
      "~1Fwordless\r\n"   // the code's bytes 00 01 0F are not text
      "\f\r\nWORD in capitals\r\n";
  struct Case {
    std::vector<int> keys;
    const char* message;
  };
  const Case cases[] = {
      {std::vector<int>{key::kF3} + typed("word") + std::vector<int>{key::kEnter}, "Found on page 1, line 2."},
      {std::vector<int>{key::kF3} + typed("word") + std::vector<int>{key::kEnter, key::kF3, key::kEnter},
       "Found on page 1, line 3."},
      {std::vector<int>{key::kF3} + typed("word") +
           std::vector<int>{key::kEnter, key::kF3, key::kEnter, key::kF3, key::kEnter},
       "Found on page 2, line 1."},
      {std::vector<int>{key::kF3} + typed("word") +
           std::vector<int>{key::kEnter, key::kF3, key::kEnter, key::kF3, key::kEnter, key::kF3, key::kEnter},
       "Found on page 1, line 2, from the start again."},
      {std::vector<int>{key::kF3, key::kTab} + typed("WORD") + std::vector<int>{key::kEnter},
       "Found on page 2, line 1."},
      {std::vector<int>{key::kF3} + typed("1F") + std::vector<int>{key::kEnter}, "\"1F\" was not found."},
      {std::vector<int>{key::kF3, key::kEsc}, "F1 Keys"},
  };
  for (const Case& c : cases) {
    ViewerRun r(make_document(text));
    r.keys(" /NOMENU", c.keys);
    EXPECT_NE(r.row(25).find(c.message), std::string::npos) << r.row(25) << "\n" << r.script.screen();
  }
  ViewerRun h(make_document(text));
  h.keys(" /NOMENU", std::vector<int>{key::kF3} + typed("word") + std::vector<int>{key::kEnter});
  EXPECT_EQ(h.text(3), "a word split by a colour");
  EXPECT_EQ(h.script.attribute(3, 2), 0x17);
  EXPECT_EQ(h.script.attribute(3, 3), 0x79) << "the match stands out";
  EXPECT_EQ(h.script.attribute(3, 6), 0x69) << "in its own colours, inverted";
}

TEST(Viewer, JumpsAndBackspaceReturnsFromThem) {
  struct Case {
    std::vector<int> keys;
    const char* top;
    const char* message;  // "" for the key hints
  };
  const Case cases[] = {
      {std::vector<int>{key::kF4} + typed("3") + std::vector<int>{key::kEnter}, " Page 3 ", "F1 Keys"},
      {std::vector<int>{key::kF4} + typed("4") + std::vector<int>{key::kEnter}, "line 1", "There is no page 4"},
      {std::vector<int>{key::kF4} + typed("x2") + std::vector<int>{key::kEnter}, " Page 2 ", "F1 Keys"},
      {std::vector<int>{key::kDown, key::kF4} + typed("2") + std::vector<int>{key::kEnter, key::kBackspace},
       "line 2", "Back where you were"},
      {{key::kBackspace}, "line 1", "no earlier place"},
  };
  for (const Case& c : cases) {
    ViewerRun r(three_pages());
    r.keys(" /NOMENU", c.keys);
    EXPECT_NE(r.row(2).find(c.top), std::string::npos) << r.script.screen();
    EXPECT_NE(r.row(25).find(c.message), std::string::npos) << r.row(25);
  }
}

TEST(Viewer, BookmarksAreTheReadersOwn) {
  ViewerRun r(three_pages());
  r.keys(" /NOMENU", std::vector<int>{key::kF4, '2', key::kEnter, key::kDown, key::kDown, key::kF5, '3'} +
                         typed("Middle") + std::vector<int>{key::kEnter});
  ASSERT_EQ(r.script.host.saves, 1);
  ASSERT_TRUE(r.script.host.kept.has_value());
  const viewer::Bookmark& b = (*r.script.host.kept)[2];
  EXPECT_EQ(b.text, "Middle");
  EXPECT_EQ(b.page, 2);
  EXPECT_EQ(b.line, 2);

  // The record's bookmarks (slot 1 here) are offered while the reader has
  // none, and setting one keeps them as the reader's own.
  const std::string marked = make_document(numbered_lines(90), [](builder::Settings& s) {
    s.set_max_lines(30);
    s.set_bookmark(0, builder::Bookmark{"From the author", 3, 5});
    s.set_bookmark(1, builder::Bookmark{"Past the end", 9, 1});
  });
  ViewerRun offered(marked);
  offered.keys(" /NOMENU", {key::kF6, '1'});
  EXPECT_EQ(offered.text(2), "line 65") << offered.script.screen();
  ViewerRun stray(marked);
  stray.keys(" /NOMENU", {key::kF6, '2'});
  EXPECT_NE(stray.row(25).find("Bookmark 2 is empty"), std::string::npos) << stray.row(25);
  ViewerRun merged(marked);
  merged.keys(" /NOMENU", {key::kF5, '4', key::kEnter});
  ASSERT_TRUE(merged.script.host.kept.has_value());
  EXPECT_EQ((*merged.script.host.kept)[0].text, "From the author");
  EXPECT_EQ((*merged.script.host.kept)[3].page, 1);

  // Once the reader has their own, the record's are no longer offered; a
  // stray slot of their own reads as empty too.
  ViewerRun own(marked);
  own.script.host.kept = viewer::Bookmarks{};
  (*own.script.host.kept)[2] = viewer::Bookmark{"Mine", 2, 1};
  (*own.script.host.kept)[3] = viewer::Bookmark{"Gone", 7, 1};
  own.keys(" /NOMENU", {key::kF6, '1', key::kF6, '4', key::kF6, '3'});
  EXPECT_EQ(own.text(2), "line 31") << own.script.screen();
  ViewerRun own_empty(marked);
  own_empty.script.host.kept = viewer::Bookmarks{};
  own_empty.keys(" /NOMENU", {key::kF6, '1'});
  EXPECT_NE(own_empty.row(25).find("Bookmark 1 is empty"), std::string::npos) << own_empty.row(25);

  // A refused save says so and keeps nothing.
  ViewerRun full(three_pages());
  // When the host refuses the save, kept gets nothing, so slot 1 reads as empty afterwards.
  full.script.host.refuse_saves = true;
  full.keys(" /NOMENU", {key::kF5, '1', key::kEnter, key::kF6, '1'});
  EXPECT_NE(full.row(25).find("Bookmark 1 is empty"), std::string::npos) << full.row(25);
}

// F2 then Enter takes the empty range, which means all pages, and Enter again takes the printer,
// recorded under the empty name. 'n' gives only the visible text. Lines end in LF and each page
// ends in \f.
TEST(Viewer, PrintingGoesToThePrinterOrAFile) {
  const std::string text = "one ~E1two\r\n\fpage two\r\n\fpage three\r\n";
  ViewerRun r(make_document(text));
  r.keys(" /NOMENU", {key::kF2, key::kEnter, key::kEnter, 'n'});
  ASSERT_EQ(r.script.host.printed.count(""), 1u) << r.row(25);
  EXPECT_EQ(r.script.host.printed[""], "one two\n\fpage two\n\fpage three\n\f");

  // Printing page 1 to a file with 'y' writes ANSI colour sequences around each run of colour and
  // a reset at the line end.
  ViewerRun f(make_document(text));
  f.keys(" /NOMENU", std::vector<int>{key::kF2} + typed("1") + std::vector<int>{key::kEnter} + typed("out.txt") +
                         std::vector<int>{key::kEnter, 'y'});
  EXPECT_EQ(f.script.host.printed["out.txt"], "\x1b[37;44mone \x1b[93;44mtwo\x1b[0m\n\f");
  EXPECT_NE(f.row(25).find("Printed page 1 to out.txt."), std::string::npos) << f.row(25);

  // The document has 3 pages, so the range 2-9 is rejected with the format hint.
  ViewerRun bad(make_document(text));
  bad.keys(" /NOMENU", std::vector<int>{key::kF2} + typed("2-9") + std::vector<int>{key::kEnter});
  EXPECT_NE(bad.row(25).find("Pages are given as"), std::string::npos) << bad.row(25);

  // With printing disabled, F2 prints nothing and only gives a message.
  ViewerRun off(make_document(text, [](builder::Settings& s) { s.set_printing_enabled(false); }));
  off.keys(" /NOMENU", {key::kF2});
  EXPECT_TRUE(off.script.host.printed.empty());
  EXPECT_NE(off.row(25).find("Printing is not enabled"), std::string::npos) << off.row(25);
}

TEST(Viewer, AutoScrollMovesWithTheTicksAndStopsOnAKey) {
  ViewerRun r(three_pages());
  std::vector<int> keys = {'9', '+'};
  for (int i = 0; i < 3; ++i) keys.push_back(viewer::kTick);
  r.keys(" /NOMENU", keys);
  EXPECT_EQ(r.text(2), "line 4") << r.script.screen();
  EXPECT_NE(r.row(1).find("Auto +9"), std::string::npos) << r.row(1);

  ViewerRun stop(three_pages());
  stop.keys(" /NOMENU", {'9', '+', viewer::kTick, 'x', viewer::kTick, viewer::kTick});
  EXPECT_EQ(stop.text(2), "line 2") << stop.script.screen();
  EXPECT_EQ(stop.row(1).find("Auto"), std::string::npos) << stop.row(1);
}

// F9 asks for more lines. VGA gets 50 rows and EGA 43 when the terminal has 50 rows. A 30-row
// terminal or a CGA adapter stays at 25, and the message row then starts " Th" where a grown
// screen starts with its row count.
TEST(Viewer, HelpAndLinesFollowTheAdapter) {
  ViewerRun r(three_pages());
  r.keys(" /NOMENU", {key::kF1});
  EXPECT_NE(r.script.screen().find("<F5> - Set a bookmark"), std::string::npos) << r.script.screen();

  struct Case {
    pc::Adapter adapter;
    int terminal_rows;
    int rows;
  };
  const Case cases[] = {
      {pc::Adapter::vga, 50, 50}, {pc::Adapter::ega, 50, 43}, {pc::Adapter::vga, 30, 25}, {pc::Adapter::cga, 50, 25}};
  for (const Case& c : cases) {
    ViewerRun t(three_pages(), pc::MachineConfig{.adapter = c.adapter});
    t.script.host.rows = c.terminal_rows;
    t.keys(" /NOMENU", {key::kF9});
    EXPECT_EQ(t.text(c.rows).substr(0, 3), c.rows == 25 ? " Th" : " " + std::to_string(c.rows)) << t.text(c.rows);
  }
  // A PC screen that cannot grow (the resident document's pop-up) says so,
  // without advice about a terminal.
  ViewerRun fixed(three_pages());
  // No host rows are set here, so the screen stays at 25 lines and the message names only the
  // display.
  fixed.keys(" /NOMENU", {key::kF9});
  EXPECT_NE(fixed.text(25).find("This display shows 25 lines only."), std::string::npos) << fixed.text(25);
}

// Moving, searching, jumping, bookmarks and printing all run on a document with no pages without
// stopping early, and the title shows page 0 of 0.
TEST(Viewer, EmptyDocumentStillRuns) {
  ViewerRun r(make_document(""));
  r.keys(" /NOMENU", {key::kDown, key::kEnd, key::kF3, 'a', key::kEnter, key::kF4, '1', key::kEnter, key::kF5,
                      key::kF6, '1', key::kF2});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.row(1).find("Page 0 of 0"), std::string::npos) << r.row(1);
}

}  // namespace

namespace {

TEST(Viewer, LessKeysBesideThePcKeys) {
  struct Case {
    std::vector<int> keys;
    const char* top;      // row 2, trailing blanks cut
    const char* message;  // found in row 25
  };
  const Case cases[] = {
      {typed(" "), "line 24", "F1 Keys"},
      {typed("f"), "line 24", "F1 Keys"},
      {typed("ffb"), "line 24", "F1 Keys"},
      {typed("jjj"), "line 4", "F1 Keys"},
      {std::vector<int>{key::kEnter, key::kEnter}, "line 3", "F1 Keys"},
      {typed("jjjk"), "line 3", "F1 Keys"},
      {typed("G"), "line 68", "F1 Keys"},
      {typed(">g"), "line 1", "F1 Keys"},
      {typed("G<"), "line 1", "F1 Keys"},
      {typed("/line 5") + std::vector<int>{key::kEnter}, "line 1", "Found on page 1, line 5"},
      {typed("/line 5") + std::vector<int>{key::kEnter} + typed("n"), "line 43", "Found on page 2, line 20"},
      {typed("/line 5") + std::vector<int>{key::kEnter} + typed("nN"), "line 1", "Found on page 1, line 5"},
      {typed("/line 5") + std::vector<int>{key::kEnter} + typed("N"), "line 52", "line 29, from the end again"},
      {typed("?line 3") + std::vector<int>{key::kEnter}, "line 1", "Found on page 1, line 3"},
      {typed("?line 3") + std::vector<int>{key::kEnter} + typed("n"), "line 32", "line 9, from the end again"},
      {typed("?line 3") + std::vector<int>{key::kEnter} + typed("N"), "line 23", "Found on page 1, line 30"},
      {typed("n"), "line 1", "Nothing to search for yet"},
  };
  for (const Case& c : cases) {
    ViewerRun r(three_pages());
    r.keys(" /NOMENU", c.keys);
    EXPECT_EQ(r.text(2), c.top) << r.script.screen();
    EXPECT_NE(r.row(25).find(c.message), std::string::npos) << r.row(25);
  }

  // q, Q and Ctrl+C leave, from the menu too, with status 0; no Esc is
  // needed after them.
  for (int k : {int('q'), int('Q'), key::kCtrlC}) {
    ViewerRun r(three_pages());
    r.keys(" /NOMENU", {key::kDown, k, key::kDown});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.text(2), "") << "ended before the keys ran out";
    ViewerRun m(three_pages());
    m.keys("", {k});
    EXPECT_EQ(m.rc, 0);
    EXPECT_EQ(m.text(2), "") << m.script.screen();
  }

  // Lower-case f and b move; Shift changes the colours as before.
  ViewerRun colours(three_pages());
  colours.keys(" /NOMENU", typed("FB"));
  EXPECT_EQ(colours.script.attribute(2, 1), 0x28);

  // The key help lists both sets and still fits the window.
  ViewerRun help(three_pages());
  help.keys(" /NOMENU", typed("h"));
  const std::string screen = help.script.screen();
  EXPECT_NE(screen.find("<F5> - Set a bookmark"), std::string::npos) << screen;
  EXPECT_NE(screen.find("<n> / <N> - Next / previous match"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press a key to continue"), std::string::npos) << screen;
}

}  // namespace

namespace {

// The screen takes the host's size, but no more than 255 x 64 and no less than 40 x 10. F9 steps
// through 80 x 25, 80 x 50 and the terminal's own size. It skips 80 x 50 on a 30-row terminal and
// refuses on a 60 x 20 one, which cannot hold 80 x 25.
TEST(Viewer, TakesTheDisplaysSize) {
  struct Case {
    int columns, rows;          // the display's size
    std::vector<int> keys;
    int screen_columns, screen_rows;
    const char* last_row;       // found in the bottom row
  };
  const Case cases[] = {
      {120, 40, {}, 120, 40, "F1 Keys"},
      {300, 100, {}, 255, 64, "F1 Keys"},  // one page of video memory at most
      {30, 8, {}, 40, 10, "F1 Keys"},      // the smallest the reader lays out
      {100, 50, {key::kF9}, 80, 25, "80 x 25, as on the PC."},
      {100, 50, {key::kF9, key::kF9}, 80, 50, "50 lines."},
      {100, 50, {key::kF9, key::kF9, key::kF9}, 100, 50, "The terminal's size: 100 x 50."},
      {100, 30, {key::kF9, key::kF9}, 100, 30, "The terminal's size"},  // too short for 50
      {60, 20, {key::kF9}, 60, 20, "needs a terminal that large"},
  };
  for (const Case& c : cases) {
    ViewerRun r(three_pages());
    r.script.host.columns = c.columns;
    r.script.host.rows = c.rows;
    r.keys(" /NOMENU", c.keys);
    EXPECT_EQ(r.script.screen_columns(), c.screen_columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(r.script.screen_rows(), c.screen_rows) << c.columns << "x" << c.rows;
    EXPECT_NE(r.row(c.screen_rows).find(c.last_row), std::string::npos) << r.row(c.screen_rows);
    // The title bar ends at the right edge; the text fills the rows.
    EXPECT_EQ(r.text(1).size(), size_t(c.screen_columns - 1)) << r.row(1);
    if (c.screen_rows - 2 <= 30) {
      EXPECT_EQ(r.text(c.screen_rows - 1), "line " + std::to_string(c.screen_rows - 2));
    }
  }

  // The menu fits and stays centred on the smallest screen too.
  ViewerRun menu(three_pages());
  // On a 40 x 10 screen the menu box fills the whole screen, so even cell (1, 1) has the frame's
  // attribute.
  menu.script.host.columns = 40;
  menu.script.host.rows = 10;
  menu.keys("", {});
  const std::string screen = menu.script.screen();
  EXPECT_NE(screen.find("Doc"), std::string::npos) << screen;
  EXPECT_NE(screen.find("<Esc> - Exit"), std::string::npos) << screen;
  EXPECT_EQ(menu.script.attribute(1, 1), 0x17) << "the box's frame takes the whole screen";
}

}  // namespace

namespace {

// On a 10-row screen the key help is split into pages. PgDn and PgUp step between them, PgDn past
// the last page closes the help, and any other key closes it at once.
TEST(Viewer, KeyHelpPagesOnAShortScreen) {
  struct Case {
    std::vector<int> keys;
    const char* shown;  // found on the screen
    const char* hidden;
  };
  const Case cases[] = {
      {{key::kF1}, "<Up> - Up one line", "Press a key"},
      {{key::kF1, key::kPgDn}, "<Tab> - Scroll right", "<Up> - Up one line"},
      {{key::kF1, key::kPgDn, key::kPgDn}, "Press a key", "<Tab> - Scroll right"},
      {{key::kF1, key::kPgDn, key::kPgDn, key::kPgDn}, "line 1", "Keys (PgUp"},  // past the end: closed
      {{key::kF1, key::kPgDn, key::kPgUp}, "<Up> - Up one line", "<Tab> - Scroll right"},
      {{key::kF1, 'x'}, "line 1", "Keys (PgUp"},
  };
  for (const Case& c : cases) {
    ViewerRun r(three_pages());
    r.script.host.columns = 80;
    r.script.host.rows = 10;
    r.keys(" /NOMENU", c.keys);
    const std::string screen = r.script.screen();
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    EXPECT_EQ(screen.find(c.hidden), std::string::npos) << screen;
  }
}

}  // namespace
