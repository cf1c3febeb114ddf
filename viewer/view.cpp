/*
 * Draws the reading screen on a Screen. Row 1 is the title bar, rows 2 to rows_-1 show document
 * rows from top_ shifted by left_, and the last row holds hints or a message. go_to clamps the
 * place, then scrolls the text area when only a short vertical move happened, drawing just the
 * rows that came into view. Match, auto-scroll and colour changes redraw only what they affect.
 * Rows come from PageStore as page breaks, drawn as a labelled rule, or as lines whose colour
 * codes visible_line turns into attributes.
 */
#include "viewer/view.h"

#include <algorithm>

#include "viewer/line_view.h"

namespace viewer {

namespace {
constexpr uint8_t kBoxHorizontal = 0xC4;
const char* const kHints = " F1 Keys  F2 Print  F3 Search  F4 Page  F5/F6 Bookmarks  +/- Auto  Esc/q Exit";
}  // namespace

// The text colour is taken once, from the mono or colour attribute of the record; the cycle
// functions change it afterwards.
View::View(screen::Screen& s, PageStore& store, const Options& options, bool mono)
    : s_(s), store_(store), options_(options), base_(mono ? options.mono_text : options.colour_text) {}

void View::set_size(int columns, int rows, bool draw) {
  cols_ = columns;
  rows_ = rows;
  if (!draw) {
    // Without drawing, only the top is clamped to the new height; left_ is kept, and the next
    // go_to or redraw shows the result.
    top_ = std::clamp<int64_t>(top_, 0, max_top());
    return;
  }
  go_to(top_, left_);
  redraw();
}

int64_t View::max_top() const {
  const int n = store_.page_count();
  if (n == 0) return 0;
  // With 500 rows, a height of 23 and the last page starting at row 480, this gives max(0, 477,
  // 480) = 480, so the last page can sit at the top.
  return std::max<int64_t>({0, store_.rows() - height(), store_.page_row(n)});
}

int View::max_left() {
  int widest = 0;
  for (int r = 0; r < height(); ++r) {
    if (top_ + r >= store_.rows()) break;
    widest = std::max(widest, int(visible_text(store_.line_at(top_ + r)).size()));
  }
  // Only the rows now on the screen count: a widest line of 100 in 80 columns allows a left offset
  // of 20.
  return std::clamp(widest - cols_, 0, kMaxLeft);
}

RowRef View::top_line() const {
  RowRef ref = store_.row(top_);
  if (ref.is_break() && ref.page > 0) ref.line = 0;
  return ref;
}

void View::go_to(int64_t top, int left) {
  top = std::clamp<int64_t>(top, 0, max_top());
  left = std::clamp(left, 0, kMaxLeft);
  const int64_t delta = top - top_;
  const int h = height();
  const bool same_left = left == left_;
  top_ = top;
  left_ = left;
  if (same_left && delta == 0) {
    draw_title();
    return;
  }
  // Scrolls the text area by delta and draws only the rows that came in at the bottom: delta 3
  // with height 23 draws rows 20 to 22.
  if (same_left && delta > 0 && delta < h) {
    s_.scroll_rect_up(2, 1, rows_ - 1, cols_, int(delta));
    draw_rows(h - int(delta), h - 1);
  } else if (same_left && delta < 0 && -delta < h) {
    s_.scroll_rect_down(2, 1, rows_ - 1, cols_, int(-delta));
    draw_rows(0, int(-delta) - 1);
  } else {
    draw_rows(0, h - 1);
  }
  draw_title();
}

void View::redraw() {
  // The whole screen is painted in the base colour first; draw_row relies on this when it skips
  // runs of blanks.
  s_.fill_rect(1, 1, rows_, cols_, base_);
  draw_rows(0, height() - 1);
  draw_title();
  message(message_);
}

void View::cycle_foreground() {
  // Only the low nibble steps and wraps from 0x0F to 0x00, so 0x17 becomes 0x18.
  base_ = uint8_t((base_ & 0xF0) | ((base_ + 1) & 0x0F));
  redraw();
}

void View::cycle_background() {
  // Background colours 0-7: the top bit would blink.
  base_ = uint8_t((base_ & 0x8F) | (((base_ >> 4) + 1) & 0x07) << 4);
  redraw();
}

void View::set_match(const Match& m) {
  const Match old = match_;
  match_ = m;
  // The rows of both the old and the new match are redrawn when on screen, so the old highlight
  // goes away.
  for (const Match* x : {&old, static_cast<const Match*>(&match_)}) {
    if (x->found() && x->row >= top_ && x->row < top_ + height()) {
      int r = int(x->row - top_);
      draw_rows(r, r);
    }
  }
}

void View::clear_match() { set_match(Match{}); }

void View::set_auto(int direction, int speed) {
  auto_direction_ = direction;
  auto_speed_ = speed;
  draw_title();
}

// Blink and intensity bits are dropped: 0x17 gives 0x71, and 0x9E gives 0x61.
uint8_t View::bar_attribute() const {
  // The text colours swapped: always readable against the text below it.
  return uint8_t(((base_ & 0x07) << 4) | ((base_ >> 4) & 0x07));
}

void View::print(int row, int column, const std::string& text, uint8_t attr) {
  if (text.empty()) return;
  s_.set_cursor(row, column);
  s_.print_at_cursor(text, attr);
}

void View::message(const std::string& text) {
  message_ = text;
  const uint8_t attr = bar_attribute();
  s_.fill_rect(rows_, 1, rows_, cols_, attr);
  // A message gets a leading blank, and the line is cut at the screen width.
  std::string shown = text.empty() ? std::string(kHints) : " " + text;
  print(rows_, 1, shown.substr(0, size_t(cols_)), attr);
}

void View::draw_title() {
  const uint8_t attr = bar_attribute();
  s_.fill_rect(1, 1, 1, cols_, attr);
  std::string right;
  if (auto_direction_ != 0)
    right += std::string("Auto ") + (auto_direction_ > 0 ? "+" : "-") + std::to_string(auto_speed_) + "  ";
  const int n = store_.page_count();
  RowRef ref = top_line();
  right += "Page " + std::to_string(ref.page) + " of " + std::to_string(n);
  if (n > 0) right += "  Line " + std::to_string(ref.line + 1);
  right += "  Col " + std::to_string(left_ + 1) + " ";
  std::string name = " " + (options_.document_name.empty() ? std::string("Document") : options_.document_name);
  // An over-wide right part keeps its end; the name gets the room left less one column, which may
  // be none.
  if (int(right.size()) > cols_) right.erase(0, right.size() - size_t(cols_));
  const int room = cols_ - int(right.size()) - 1;
  if (int(name.size()) > room) name.resize(size_t(std::max(0, room)));
  print(1, 1, name, attr);
  print(1, cols_ - int(right.size()) + 1, right, attr);
}

void View::draw_rows(int first, int last) {
  for (int r = first; r <= last; ++r) draw_row(2 + r, top_ + r);
}

void View::draw_row(int screen_row, int64_t doc_row) {
  s_.fill_rect(screen_row, 1, screen_row, cols_, base_);
  if (doc_row >= store_.rows()) return;
  RowRef ref = store_.row(doc_row);
  if (ref.is_break()) {
    std::string label = " Page " + std::to_string(ref.page) + " ";
    std::string rule = std::string(size_t(cols_), char(kBoxHorizontal));
    // The label is centred: with 80 columns, " Page 3 " (8 characters) starts at index 36.
    rule.replace(size_t(cols_ - int(label.size())) / 2, label.size(), label);
    print(screen_row, 1, rule, base_);
    return;
  }
  VisibleLine v = visible_line(store_.line_at(doc_row), base_);
  // Matched cells get foreground and background swapped and intensity set, so 0x17 becomes 0x79.
  if (match_.found() && match_.row == doc_row) {
    for (int i = match_.column; i < match_.column + match_.length && i < int(v.attrs.size()); ++i)
      v.attrs[size_t(i)] = uint8_t(((v.attrs[size_t(i)] & 0x07) << 4) | ((v.attrs[size_t(i)] >> 4) & 0x07) | 0x08);
  }
  // Runs of one attribute, each printed in one call.
  const int end = std::min<int>(int(v.text.size()), left_ + cols_);
  // Only columns left_ to left_+cols_-1 are printed, starting at screen column 1.
  int i = left_;
  while (i < end) {
    int j = i;
    while (j < end && v.attrs[size_t(j)] == v.attrs[size_t(i)]) ++j;
    // Blanks in the base colour are there already.
    const bool blank = v.attrs[size_t(i)] == base_ &&
                       v.text.find_first_not_of(' ', size_t(i)) >= size_t(j);
    if (!blank) print(screen_row, i - left_ + 1, v.text.substr(size_t(i), size_t(j - i)), v.attrs[size_t(i)]);
    i = j;
  }
}

}  // namespace viewer
