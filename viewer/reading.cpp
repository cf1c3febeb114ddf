/*
 * Runs the reading session, a key loop that scrolls, searches, prints, jumps and keeps bookmarks
 * over the PageStore's rows. run passes each key to handle, or to handle_auto while auto scroll is
 * on. Every action moves the view with go_to and reports on the message line through say. Jumps,
 * off-screen matches and bookmark visits push the old place on jumps_ for Backspace. The last
 * search's text, direction and match persist so that n and N can continue it, and pc_look_ records
 * whether F9 chose the PC's size over the terminal's.
 */
#include "viewer/reading.h"

#include <algorithm>

#include "pc/bios.h"
#include "pc/layout.h"
#include "viewer/bookmark_file.h"
#include "viewer/dialogs.h"
#include "viewer/line_view.h"
#include "viewer/print_text.h"

namespace viewer {

namespace {
constexpr size_t kMaxJumps = 32;
constexpr int kHorizontalStep = 5;
constexpr int kNeedleChars = 60;

// Auto scroll moves one row every (10 - speed) timer ticks.
constexpr int kSlowestDelay = 10;

// Beside the PC's keys: those of less.
const char* const kLessKeys[] = {
    "",
    "  As in less:  <q> <Ctrl+C> - Exit      <Space> <f> / <b> - Page down / up",
    "   <j> <Enter> / <k> - Line down / up   <g> <<> / <G> <>> - Start / End",
    "   </> / <?> - Search forward / back    <n> / <N> - Next / previous match",
    "         <h> - This screen      <Shift+F> <Shift+B> - Colors   Wheel scrolls",
};

// Strips leading and trailing spaces only; a line of nothing but spaces becomes empty.
std::string trimmed(std::string s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}
}  // namespace

// Options and bookmarks both come from the document's record, and the bookmarks are checked
// against the store's page count and each page's line count.
Reading::Reading(pc::Machine& m, screen::Screen& s, PageStore& store, const uint8_t* record,
                 ViewerHost& host, bool mono)
    : m_(m),
      s_(s),
      store_(store),
      host_(host),
      options_(read_options(record)),
      marks_(read_bookmarks(record, store.page_count(), [&](int p) { return store.line_count(p); })),
      view_(s, store, options_, mono) {}

// Auto scroll subtracts these as unsigned 32-bit values, so a count that wraps still gives the
// right gap.
uint32_t Reading::ticks() const {
  return m_.mem.read32(pc::FarPtr(pc::layout::kBiosDataSeg, pc::layout::bda::kTicks));
}

void Reading::say(const std::string& text, bool beep) {
  view_.message(text);
  if (beep) s_.beep();
}

// Follows the host's display size unless F9 chose the PC look or there is no such display, raising
// the size to at least kMinColumns by kMinRows. Returns true only when the size changed, so
// callers redraw just then.
bool Reading::fit_display() {
  int columns = 0, rows = 0;
  if (pc_look_ || !host_.display_size(columns, rows)) return false;
  columns = std::max(columns, kMinColumns);
  rows = std::max(rows, kMinRows);
  if (columns == screen_columns() && rows == screen_rows()) return false;
  m_.bios().set_text_size(columns, rows);
  view_.set_size(screen_columns(), screen_rows(), false);
  return true;
}

void Reading::run(int first_page, int64_t row) {
  s_.hide_cursor();
  fit_display();
  view_.set_size(screen_columns(), screen_rows());
  // A negative row means the first row of the given page, or row 0 when there are no pages.
  if (row < 0) row = store_.page_count() > 0 ? store_.page_row(first_page) : 0;
  view_.go_to(row, 0);
  view_.redraw();
  if (store_.page_count() == 0) say("This document has no pages.");
  for (;;) {
    const int k = s_.read_key();
    if (k == 0) {
      // The terminal was resized: the new size is used at once.
      if (fit_display()) view_.redraw();
      // Auto scroll takes a step once (10 - speed) ticks have passed since the last one, so speed
      // 7 moves a row every 3 ticks and speed 9 every tick.
      if (auto_direction_ != 0 && ticks() - last_step_ >= uint32_t(kSlowestDelay - auto_speed_)) auto_step();
      continue;
    }
    // While auto scroll runs every key goes to handle_auto, so ordinary keys do not also move the
    // view.
    if (auto_direction_ != 0) {
      handle_auto(k);
      continue;
    }
    if (!handle(k)) return;
    // A page that could not be read when drawn (the file changed since it
    // was checked) shows as blank rows; say why.
    const std::string error = store_.take_error();
    if (!error.empty()) say(error, true);
  }
}

// A digit changes the speed and + or - changes the direction while scrolling goes on; the bar is
// updated in each case.
bool Reading::handle_auto(int k) {
  if (k >= '1' && k <= '9') auto_speed_ = k - '0';
  else if (k == '+') auto_direction_ = 1;
  else if (k == '-') auto_direction_ = -1;
  else auto_direction_ = 0;  // any other key stops, and does nothing more
  view_.set_auto(auto_direction_, auto_speed_);
  return true;
}

void Reading::auto_step() {
  last_step_ = ticks();
  const int64_t before = view_.top();
  view_.go_to(before + auto_direction_, view_.left());
  // A step that leaves the top row where it was, at either end, stops auto scroll.
  if (view_.top() == before) {
    auto_direction_ = 0;
    view_.set_auto(0, auto_speed_);
  }
}

// Returns false to leave the viewer. Actions that put up their own message set keep_message; after
// any other key the message line is cleared.
bool Reading::handle(int k) {
  const int64_t top = view_.top();
  const int left = view_.left(), h = view_.height();
  bool keep_message = false;
  switch (k) {
    case key::kUp: view_.go_to(top - 1, left); break;
    case key::kDown: view_.go_to(top + 1, left); break;
    case key::kPgUp: view_.go_to(top - h, left); break;
    case key::kPgDn: view_.go_to(top + h, left); break;
    case key::kHome: view_.go_to(0, left); break;
    case key::kEnd: view_.go_to(view_.max_top(), left); break;
    // Never scrolls past max_left, but never pulls back a view already further right. With left 3
    // and max_left 6, Tab gives min(8, 6) = 6; with left 10 the view stays at 10.
    case key::kRight: view_.go_to(top, std::min(left + 1, std::max(left, view_.max_left()))); break;
    case key::kLeft: view_.go_to(top, left - 1); break;
    case key::kTab: view_.go_to(top, std::min(left + kHorizontalStep, std::max(left, view_.max_left()))); break;
    case key::kShiftTab: view_.go_to(top, left - kHorizontalStep); break;
    case key::kCtrlLeft: view_.go_to(top, 0); break;
    case key::kCtrlRight: view_.go_to(top, view_.max_left()); break;
    case key::kF1: help(); break;
    case key::kF2: print(); keep_message = true; break;
    case key::kF3: case '/': search(1); keep_message = true; break;
    case '?': search(-1); keep_message = true; break;
    case 'n': search_again(1); keep_message = true; break;
    case 'N': search_again(-1); keep_message = true; break;
    case 'q': case 'Q': case key::kCtrlC: return false;
    case ' ': case 'f': view_.go_to(top + h, left); break;
    case 'b': view_.go_to(top - h, left); break;
    case 'j': case key::kEnter: view_.go_to(top + 1, left); break;
    case 'k': view_.go_to(top - 1, left); break;
    case 'g': case '<': view_.go_to(0, left); break;
    case 'G': case '>': view_.go_to(view_.max_top(), left); break;
    case 'h': help(); break;

    case key::kF4: jump(); keep_message = true; break;
    case key::kF5: set_bookmark(); keep_message = true; break;
    case key::kF6: use_bookmark(); keep_message = true; break;
    case key::kF9: toggle_rows(); keep_message = true; break;
    // Shifted: f and b move as in less.
    case 'F': view_.cycle_foreground(); break;
    case 'B': view_.cycle_background(); break;
    case '+': case '-':
      auto_direction_ = k == '+' ? 1 : -1;
      // Restarting the step clock makes the first step wait a full delay.
      last_step_ = ticks();
      view_.set_auto(auto_direction_, auto_speed_);
      break;
    case key::kBackspace: case key::kDelete: back(); keep_message = true; break;
    case key::kEsc: return false;
    default:
      // A digit alone sets the speed without starting auto scroll.
      if (k >= '1' && k <= '9') {
        auto_speed_ = k - '0';
        say("Auto scroll speed " + std::to_string(auto_speed_) + ": + scrolls forward, - backwards.");
        keep_message = true;
      } else {
        s_.beep();
      }
      break;
  }
  if (!keep_message) view_.message("");
  return true;
}

void Reading::help() {
  std::string error;
  // Page 0 of the store is the document's help page.
  const std::vector<std::string>* lines = store_.page(0, error);
  if (lines == nullptr) {
    say("The key help cannot be read: " + error, true);
    return;
  }
  std::vector<std::string> shown;
  for (const std::string& l : *lines) shown.push_back(visible_text(l));
  // The document's own page lists the PC's keys; the ones from less go
  // before its closing "Press a key" line.
  size_t at = shown.size();
  // The added keys go before the last two lines only when those are a blank line and one
  // containing "Press a key"; otherwise they go at the end.
  if (at >= 2 && shown[at - 2].empty() && shown[at - 1].find("Press a key") != std::string::npos) at -= 2;
  std::vector<std::string> added(std::begin(kLessKeys), std::end(kLessKeys));
  if (const std::string hot = host_.resident_hot_key(); !hot.empty())
    added.push_back("  <" + hot + "> - This document over any program, after <T> at the menu");
  shown.insert(shown.begin() + long(at), added.begin(), added.end());
  // A screen too short for them all shows them a part at a time.
  const size_t room = size_t(std::max(1, screen_rows() - 2));
  size_t first = 0;
  for (;;) {
    const size_t last = std::min(shown.size(), first + room);
    const std::vector<std::string> part(shown.begin() + long(first), shown.begin() + long(last));
    const bool more = first > 0 || last < shown.size();
    show_window(s_, screen_rows(), more ? "Keys (PgUp/PgDn)" : "Keys", part, view_.bar_attribute());
    const int k = wait_key(s_);
    // Redrawn after every key so the window does not stay over the text.
    view_.redraw();
    if (more && (k == key::kPgDn || k == key::kDown || k == ' ') && last < shown.size()) {
      // Down moves one line, while PgDn or Space moves a whole part, but never past the point
      // where the last part fills the window: 30 lines with room 23 go from first 0 to min(23, 7)
      // = 7. Any other key, or a move with nowhere to go, closes the help.
      first = std::min(first + (k == key::kDown ? 1 : room), shown.size() - room);
    } else if (more && (k == key::kPgUp || k == key::kUp || k == 'b') && first > 0) {
      first = first - std::min(first, k == key::kUp ? size_t(1) : room);
    } else {
      return;
    }
  }
}

void Reading::push_place() {
  // At 32 places the oldest is dropped to make room.
  if (jumps_.size() == kMaxJumps) jumps_.erase(jumps_.begin());
  jumps_.push_back(Place{view_.top(), view_.left()});
}

void Reading::back() {
  if (jumps_.empty()) {
    say("There is no earlier place to go back to.", true);
    return;
  }
  Place p = jumps_.back();
  jumps_.pop_back();
  view_.go_to(p.top, p.left);
  say("Back where you were.");
}

void Reading::jump() {
  const int n = store_.page_count();
  if (n == 0) return say("This document has no pages.", true);
  std::string text;
  const std::string label = "Go to page (1-" + std::to_string(n) + "):";
  if (edit_line(s_, view_.rows(), view_.bar_attribute(), label, text, 5, true) != key::kEnter || text.empty())
    return view_.message("");
  const int page = std::stoi(text);
  if (page < 1 || page > n)
    return say("There is no page " + text + "; the pages run from 1 to " + std::to_string(n) + ".", true);
  // The place is kept only for a valid page, so Backspace returns to where the jump started.
  push_place();
  view_.go_to(store_.page_row(page), view_.left());
  view_.message("");
}

void Reading::search(int direction) {
  std::string text = needle_;
  int k;
  for (;;) {
    std::string label = match_case_ ? "Search (case as typed, Tab: any case):" : "Search (any case, Tab: match case):";
    if (direction < 0) label = (match_case_ ? "Search back (case as typed, Tab: any case):" : "Search back (any case, Tab: match case):");
    // Tab flips case matching and asks again, keeping the text typed so far.
    k = edit_line(s_, view_.rows(), view_.bar_attribute(), label, text, kNeedleChars, false, {key::kTab});
    if (k != key::kTab) break;
    match_case_ = !match_case_;
  }
  if (k != key::kEnter || text.empty()) return view_.message("");
  // The same text again finds the next place; new text starts at the screen's top.
  const bool again = text == needle_ && match_.found();
  // direction_ keeps the way that / or ? searched, so n repeats it and N reverses it.
  needle_ = text;
  direction_ = direction;
  find(direction, again);
}

void Reading::search_again(int direction) {
  if (needle_.empty()) return say("Nothing to search for yet: / or F3 asks for the text.", true);
  // After ? the stored direction is -1, so n searches back and N searches forward. Without a
  // current match the search starts from the screen.
  find(direction_ * direction, match_.found());
}

void Reading::find(int direction, bool from_match) {
  std::string error;
  Match m;
  if (direction > 0) {
    int64_t row = view_.top();
    int column = 0;
    // Starting one column after the match keeps the same match from being found again.
    if (from_match) row = match_.row, column = match_.column + 1;
    m = find_next(store_, needle_, match_case_, row, column, error);
  } else {
    // Backwards from the match, or from the end of the screen's last row.
    int64_t row = std::min<int64_t>(view_.top() + view_.height(), store_.rows()) - 1;
    int column = 1 << 20;
    if (from_match) row = match_.row, column = match_.column;
    m = find_previous(store_, needle_, match_case_, row, column, error);
  }
  if (!m.found()) {
    match_ = Match{};
    view_.clear_match();
    return say(error.empty() ? "\"" + needle_ + "\" was not found." : "Searching stopped: " + error, true);
  }
  match_ = m;
  int64_t top = view_.top();
  int left = view_.left();
  // A match off the screen counts as a jump: the old place is kept and the match is shown a third
  // of the way down, so with a height of 24 a match on row 100 puts the top at 92.
  if (m.row < top || m.row >= top + view_.height()) {
    push_place();
    top = m.row - view_.height() / 3;
  }
  const int width = view_.columns();
  // A match not wholly in view scrolls so that its end sits 10 columns inside the right edge:
  // column 120, length 5 and width 80 give left 55.
  if (m.column < left || m.column + m.length > left + width) left = std::max(0, m.column + m.length - width + 10);
  view_.go_to(top, left);
  view_.set_match(m);
  RowRef ref = store_.row(m.row);
  say("Found on page " + std::to_string(ref.page) + ", line " + std::to_string(ref.line + 1) +
      (m.wrapped ? (direction > 0 ? ", from the start again." : ", from the end again.")
                 : ". F3 Enter or n finds the next."));
}

// Asks in turn for the pages, the destination and colours. Anything but Enter at either line, or
// Esc at the question, cancels with nothing printed.
void Reading::print() {
  const int n = store_.page_count();
  if (!options_.printing) return say("Printing is not enabled for this document.", true);
  if (n == 0) return say("This document has no pages.", true);
  const uint8_t bar = view_.bar_attribute();
  const int row = view_.rows();
  std::string range;
  if (edit_line(s_, row, bar, "Print pages (Enter: all 1-" + std::to_string(n) + ", or 3 or 2-5):", range, 11) != key::kEnter)
    return view_.message("");
  int first = 0, last = 0;
  if (!parse_page_range(range, n, first, last))
    return say("Pages are given as 7 or 3-9, from 1 to " + std::to_string(n) + ".", true);
  std::string to;
  if (edit_line(s_, row, bar, "Print to (Enter: the printer, or a file name):", to, 60) != key::kEnter)
    return view_.message("");
  // An empty destination, after trimming, means the printer.
  to = trimmed(to);
  int k = ask_key(s_, row, bar, "With colours? (Y/N, Esc: cancel)");
  if (k == key::kEsc) return view_.message("");
  // Any key except Y, y or Esc means no colours.
  const bool colours = k == 'y' || k == 'Y';
  std::string text, error;
  if (!print_text(store_, first, last, colours, view_.base(), text, error)) return say(error, true);
  // The first attempt never replaces, so an existing destination is overwritten only after the
  // reader agrees.
  ViewerHost::PrintResult r = host_.print(to, text, false, error);
  if (r == ViewerHost::PrintResult::exists) {
    k = ask_key(s_, row, bar, to + " exists. Replace it? (Y/N)");
    if (k != 'y' && k != 'Y') return say("Nothing printed.");
    r = host_.print(to, text, true, error);
  }
  if (r != ViewerHost::PrintResult::done) return say("Not printed: " + error, true);
  say("Printed page" + (first == last ? " " + std::to_string(first) : "s " + std::to_string(first) + "-" + std::to_string(last)) +
      (to.empty() ? " to the printer." : " to " + to + "."));
}

void Reading::refresh_bookmarks() {
  // Read each time: another reader of the same document may have set one.
  Bookmarks own;
  if (!host_.load_bookmarks(own)) return;
  // Bookmarks that no longer fit the document's pages or lines are dropped; a failed load keeps
  // the set already held.
  drop_stray_bookmarks(own, store_.page_count(), [&](int p) { return store_.line_count(p); });
  marks_ = own;
}

void Reading::set_bookmark() {
  RowRef ref = view_.top_line();
  // Page 0 from top_line means there is no text line to mark.
  if (ref.page == 0) return say("This document has no pages to mark.", true);
  refresh_bookmarks();
  std::vector<std::string> lines = bookmark_lines(marks_);
  lines.push_back("");
  lines.push_back("Press 1-5 to mark this place, Esc to cancel.");
  show_window(s_, view_.rows(), "Set a bookmark", lines, view_.bar_attribute());
  const int k = wait_key(s_);
  view_.redraw();
  if (k < '1' || k > '5') return view_.message("");
  const size_t slot = size_t(k - '1');
  // The default text is the marked line's visible text, trimmed, or "Page N" when that line is
  // blank.
  std::string text = trimmed(visible_text(store_.line_at(store_.line_row(ref.page, ref.line))));
  if (text.empty()) text = "Page " + std::to_string(ref.page);
  if (edit_line(s_, view_.rows(), view_.bar_attribute(), "Bookmark " + std::to_string(slot + 1) + " text:", text,
                kBookmarkTextWidth) != key::kEnter)
    return view_.message("");
  Bookmarks kept;
  std::string error;
  // Lines are kept 1-based. The host gets the bookmarks that were shown and returns the set it now
  // holds, which is checked like a loaded one.
  if (!host_.save_bookmark(int(slot), Bookmark{text, ref.page, ref.line + 1}, marks_, kept, error))
    return say("The bookmark could not be kept: " + error, true);
  drop_stray_bookmarks(kept, store_.page_count(), [&](int p) { return store_.line_count(p); });
  marks_ = kept;
  say("Bookmark " + std::to_string(slot + 1) + " is page " + std::to_string(ref.page) + ", line " +
      std::to_string(ref.line + 1) + ".");
}

void Reading::use_bookmark() {
  refresh_bookmarks();
  std::vector<std::string> lines = bookmark_lines(marks_);
  lines.push_back("");
  lines.push_back("Press 1-5 to go to a bookmark, Esc to cancel.");
  show_window(s_, view_.rows(), "Use a bookmark", lines, view_.bar_attribute());
  const int k = wait_key(s_);
  view_.redraw();
  if (k < '1' || k > '5') return view_.message("");
  const Bookmark& b = marks_[size_t(k - '1')];
  // A slot holding page 0 has never been set.
  if (b.page == 0) return say("Bookmark " + std::to_string(k - '0') + " is empty: F5 sets it.", true);
  push_place();
  // The stored line is 1-based and the store's is 0-based.
  view_.go_to(store_.line_row(b.page, b.line - 1), view_.left());
  say("Bookmark " + std::to_string(k - '0') + ": page " + std::to_string(b.page) + ", line " + std::to_string(b.line) + ".");
}

int Reading::screen_rows() const { return m_.bios().rows(); }
int Reading::screen_columns() const { return m_.bios().columns(); }

// On a 120 x 60 VGA terminal, F9 goes to 80 x 25, then to 50 lines, then back to 120 x 60.
void Reading::toggle_rows() {
  const int adapter = s_.detect_adapter();
  int tall = 0;
  // EGA adapters give a 43-line mode and VGA ones a 50-line mode; for any other adapter tall stays
  // 0.
  if (adapter == screen::kEgaMono || adapter == screen::kEgaColour || adapter == screen::kEgaSwitches) tall = 43;
  if (adapter == screen::kVgaMono || adapter == screen::kVgaColour || adapter == screen::kVgaMonoAtColour) tall = 50;
  int columns = 0, rows = 0;
  const bool terminal = host_.display_size(columns, rows);
  // On a terminal F9 goes round: its own size, the PC's 80 x 25, the PC's
  // 43/50 lines, its own size again.
  if (terminal && !pc_look_) {
    // The PC look needs at least kColumns by 25; a smaller terminal keeps its own size.
    if (columns < kColumns || rows < 25)
      return say("The PC's 80 x 25 needs a terminal that large; this one is " + std::to_string(columns) + " x " +
                     std::to_string(rows) + ".", true);
    pc_look_ = true;
    m_.bios().set_text_size(kColumns, 25);
    view_.set_size(kColumns, 25);
    return say("80 x 25, as on the PC.");
  }
  // At 25 rows or fewer F9 now goes to the tall mode; with more it goes back.
  const bool going_tall = screen_rows() <= 25;
  // On a terminal, leaving the tall mode, or finding no tall mode or too few rows for it, returns
  // to the terminal's own size.
  if (terminal && (!going_tall || tall == 0 || rows < tall)) {
    if (!going_tall) {
      // The normal font is put back before the terminal's size is restored.
      pc::Regs r;
      r.ax = 0x1114;
      m_.interrupt(0x10, r);
    }
    pc_look_ = false;
    fit_display();
    view_.set_size(screen_columns(), screen_rows());
    return say("The terminal's size: " + std::to_string(screen_columns()) + " x " + std::to_string(screen_rows()) + ".");
  }
  if (tall == 0) return say("This display shows 25 lines only.", true);
  const int room = host_.max_rows();
  // A PC screen of the host's (a pop-up over another program) cannot grow.
  if (going_tall && room < tall && !terminal)
    return say("This display shows " + std::to_string(room) + " lines only.", true);
  if (going_tall && room < tall)
    return say("The terminal has " + std::to_string(room) + " lines; make it " + std::to_string(tall) +
                   " lines tall for F9 to show " + std::to_string(tall) + ".", true);
  // The BIOS loads the 8x8 font for 43/50 rows, the normal one for 25.
  pc::Regs r;
  r.ax = going_tall ? 0x1112 : 0x1114;
  m_.interrupt(0x10, r);
  // The view takes whatever size the BIOS now reports.
  view_.set_size(screen_columns(), screen_rows());
  say(std::to_string(view_.rows()) + " lines.");
}

}  // namespace viewer
