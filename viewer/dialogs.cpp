/*
 * Draws the viewer's dialogs straight onto the Screen and reads their keys from it. edit_line and
 * ask_key take over one row and wait through wait_key; show_window and show_menu centre framed
 * boxes on the screen's size, and bookmark_lines builds one padded line per slot.
 */
#include "viewer/dialogs.h"

#include <algorithm>

namespace viewer {

namespace {
constexpr uint8_t kMenuPattern = 0xB0;  // light shade

void print(screen::Screen& s, int row, int column, const std::string& text, int attr) {
  if (text.empty()) return;
  s.set_cursor(row, column);
  s.print_at_cursor(text, attr);
}

// Cut to width and padded on the left by half the room left: "Title" in 10 columns gets 2 blanks,
// and nothing on the right.
std::string centred(const std::string& text, int width) {
  std::string t = text.substr(0, size_t(width));
  int pad = (width - int(t.size())) / 2;
  return std::string(size_t(pad), ' ') + t;
}
}  // namespace

// A 0 from read_key means no key yet, so this loops until one arrives.
int wait_key(screen::Screen& s) {
  for (;;) {
    int k = s.read_key();
    if (k != 0) return k;
  }
}

int edit_line(screen::Screen& s, int row, uint8_t attr, const std::string& label,
              std::string& value, size_t max_chars, bool digits_only, std::initializer_list<int> extra) {
  const int columns = s.columns();
  // The label starts at column 2 and a blank follows it: "Page:" puts the value at column 8, and
  // on 80 columns max_chars is cut to 72.
  const int field = int(label.size()) + 3;
  max_chars = std::min<size_t>(max_chars, size_t(std::max(1, columns - field)));
  if (value.size() > max_chars) value.resize(max_chars);
  // The old value is offered whole: typing first replaces it.
  bool fresh = true;
  for (;;) {
    s.fill_rect(row, 1, row, columns, attr);
    print(s, row, 2, label.substr(0, size_t(std::max(0, columns - 2))), attr);
    print(s, row, field, value, attr);
    s.set_cursor(row, field + int(value.size()));
    s.show_cursor();
    const int k = wait_key(s);
    if (k == key::kEnter || k == key::kEsc ||
        std::find(extra.begin(), extra.end(), k) != extra.end()) {
      s.hide_cursor();
      return k;
    }
    // Backspace and Delete both take the last character; since fresh is cleared after any key,
    // starting with either keeps the rest of the old value.
    if (k == key::kBackspace || k == key::kDelete) {
      if (!value.empty()) value.pop_back();
    } else if (k >= 0x20 && k < 0x100 && k != 0x7F && (!digits_only || (k >= '0' && k <= '9'))) {
      if (fresh) value.clear();
      if (value.size() < max_chars) value.push_back(char(k));
      else s.beep();
    } else {
      s.beep();
    }
    fresh = false;
  }
}

int ask_key(screen::Screen& s, int row, uint8_t attr, const std::string& question) {
  const int columns = s.columns();
  s.fill_rect(row, 1, row, columns, attr);
  print(s, row, 2, question.substr(0, size_t(std::max(0, columns - 2))), attr);
  return wait_key(s);
}

void show_window(screen::Screen& s, int screen_rows, const std::string& title,
                 const std::vector<std::string>& lines, uint8_t attr) {
  // The width fits the title with its blanks and the longest line, then 4 more for frame and
  // margins: a 30-character longest line gives 34 columns, placed from column 24 on 80.
  int width = int(title.size()) + 4;
  for (const std::string& l : lines) width = std::max(width, int(l.size()));
  const int columns = s.columns();
  width = std::min(width + 4, columns);
  // Lines beyond screen_rows − 2 are not shown.
  const int height = std::min(int(lines.size()) + 2, screen_rows);
  const int top = (screen_rows - height) / 2 + 1, left = (columns - width) / 2 + 1;
  const int bottom = top + height - 1, right = left + width - 1;
  s.fill_rect(top, left, bottom, right, attr);
  s.draw_frame(top, left, bottom, right, 2, attr);
  // The title sits in the top frame line between blanks.
  if (!title.empty()) print(s, top, left + (width - int(title.size()) - 2) / 2, " " + title + " ", attr);
  for (int i = 0; i < height - 2; ++i)
    print(s, top + 1 + i, left + 2, lines[size_t(i)].substr(0, size_t(width - 4)), attr);
}

int show_menu(screen::Screen& s, const Options& options, uint8_t text_attr, bool resident,
              const std::function<bool()>& resized) {
  const bool offer_tsr = options.tsr && resident;
  auto draw = [&] {
  const int columns = s.columns(), screen_rows = s.rows();
  for (int r = 1; r <= screen_rows; ++r)
    print(s, r, 1, std::string(size_t(columns), char(kMenuPattern)), options.menu_colour);
  // 56 x 12 on the PC's screen, centred; a smaller terminal gets a box of
  // its size with the blank lines left out.
  const int box = std::min(56, columns), height = std::min(12, screen_rows);
  const bool roomy = height == 12;
  const int top = (screen_rows - height) / 2 + 1, bottom = top + height - 1;
  // width is the box less frame and margins, box − 4: 52 on a 56-column box.
  const int left = (columns - box) / 2 + 1, right = left + box - 1, width = right - left - 3;
  s.fill_rect(top, left, bottom, right, text_attr);
  s.draw_frame(top, left, bottom, right, 2, text_attr);
  print(s, top + (roomy ? 2 : 1), left + 2, centred(options.document_name, width), text_attr);
  print(s, top + (roomy ? 3 : 2), left + 2, centred(options.company_name, width), text_attr);
  std::vector<std::string> choices = {"<Enter> - Read the document", "   <F1> - Keys of the viewer"};
  if (offer_tsr) choices.push_back("    <T> - Stay resident (TSR)");
  choices.push_back("  <Esc> - Exit");
  // The choices are indented (box − 28) / 2, 14 on a 56-column box, and at least 2.
  for (size_t i = 0; i < choices.size(); ++i)
    print(s, top + (roomy ? 5 : 3) + int(i), left + std::max(2, (box - 28) / 2),
          choices[i].substr(0, size_t(std::max(0, box - 4))), text_attr);
  };
  draw();
  s.hide_cursor();
  for (;;) {
    const int k = s.read_key();
    // A 0 means no key yet; that is when resized is asked, and a true answer redraws the whole
    // menu for the new size.
    if (k == 0) {
      if (resized && resized()) draw();
      continue;
    }
    if (k == key::kEnter || k == key::kEsc || k == key::kF1) return k;
    // q, Q and Ctrl+C leave as Esc does.
    if (k == 'q' || k == 'Q' || k == key::kCtrlC) return key::kEsc;
    if (offer_tsr && (k == 't' || k == 'T')) return 'T';
    // Any other key reads the document too: the menu is a greeting.
    if (k != 0) return key::kEnter;
  }
}

std::vector<std::string> bookmark_lines(const Bookmarks& marks) {
  std::vector<std::string> lines;
  for (int i = 0; i < kBookmarkSlots; ++i) {
    const Bookmark& b = marks[size_t(i)];
    // Slots with page 0 read "(empty)"; every text is padded or cut to kBookmarkTextWidth so the
    // page and line parts line up.
    std::string text = b.page == 0 ? "(empty)" : b.text;
    text.resize(size_t(kBookmarkTextWidth), ' ');
    std::string where = b.page == 0 ? "" : "  page " + std::to_string(b.page) + ", line " + std::to_string(b.line);
    lines.push_back(std::to_string(i + 1) + "  " + text + where);
  }
  return lines;
}

}  // namespace viewer
