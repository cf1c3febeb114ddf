#include "host/terminal/terminal_display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"
#include "pc/colours.h"

namespace host {
namespace {

constexpr int kUnknown = -1;

int foreground(uint8_t attr) { return pc::swap_red_blue(attr & 0x0F); }
// Blink is shown as intensity: terminals that blink at all do it badly.
int background(uint8_t attr) { return pc::swap_red_blue((attr >> 4) & 0x0F); }

int digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

void append_number(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

// Cursor position (CUP), 1-based, with the defaults left out.
int cup_size(int row, int col) {
  if (col == 0) return row == 0 ? 3 : 3 + digits(row + 1);
  return 4 + digits(row + 1) + digits(col + 1);
}

// Cursor forward (CUF) by n columns.
int cuf_size(int n) { return n == 1 ? 3 : 3 + digits(n); }

int sgr_size(int from_fg, int from_bg, int fg, int bg) {
  int parts = 0, size = 3;  // ESC [ ... m
  if (fg != from_fg) size += 2, ++parts;  // 30-37, 90-97
  if (bg != from_bg) size += bg < 8 ? 2 : 3, ++parts;  // 40-47, 100-107
  if (parts == 0) return 0;
  return size + parts - 1;
}

// Beyond this many bytes, rewriting unchanged cells to skip over them never
// beats a cursor move.
constexpr int kMaxGapCost = 12;

// How far a block of rows may have moved to be found and scrolled.
constexpr int kMaxScroll = 12;
// Fewer rows than this saved are not worth the scroll's own bytes.
constexpr int kMinScrollGain = 2;

}  // namespace

std::string TerminalDisplay::enter() {
  // Alternate screen, auto-wrap off (writing the last cell of the last row
  // must not scroll), plain attributes, cursor hidden until a flush shows it.
  return "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[?25l\x1b[2J";
}

std::string TerminalDisplay::leave() {
  // Mouse reporting and bracketed paste off too: harmless when they were
  // never on, and a shell must never be left receiving either.
  return "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1006l\x1b[?1000l\x1b[?2004l\x1b[?1049l";
}

std::string TerminalDisplay::report_mouse() { return "\x1b[?1000h\x1b[?1006h"; }

std::string TerminalDisplay::bracket_pastes() { return "\x1b[?2004h"; }

std::string TerminalDisplay::too_small_notice(int cols, int rows, int needed_rows, int needed_cols,
                                              NoticeKeys keys) {
  // Short lines: auto-wrap is off, and the terminal may be very narrow.
  const std::string sizes = "This screen needs " + std::to_string(needed_cols) + " x " +
                            std::to_string(needed_rows) + ";\r\nthe terminal is " + std::to_string(cols) +
                            " x " + std::to_string(rows) + ".\r\n";
  switch (keys) {
    case NoticeKeys::q_or_esc_leave: return sizes + "Enlarge it to go on,\r\nor press q or Esc to leave.";
    case NoticeKeys::typed_on:
      return sizes + "Enlarge it to see the screen;\r\nwhat you type still goes\r\nto the program.";
    case NoticeKeys::ctrl_c_stops: break;
  }
  return sizes + "Enlarge it to go on,\r\nor press Ctrl+C to stop.";
}

void TerminalDisplay::move_to(std::string& out, int row, int col) {
  if (row == term_row_ && col == term_col_) return;
  if (row == term_row_ && term_col_ != kUnknown && col == 0) {
    out += '\r';
  } else if (row == term_row_ && col == term_col_ - 1) {
    out += '\b';  // back over a character just typed
  } else if (row == term_row_ && term_col_ != kUnknown && col > term_col_ &&
             cuf_size(col - term_col_) < cup_size(row, col)) {
    out += "\x1b[";
    if (col - term_col_ > 1) append_number(out, col - term_col_);
    out += 'C';
  } else {
    out += "\x1b[";
    if (row > 0 || col > 0) append_number(out, row + 1);
    if (col > 0) {
      out += ';';
      append_number(out, col + 1);
    }
    out += 'H';
  }
  term_row_ = row;
  term_col_ = col;
}

void TerminalDisplay::set_monochrome_attribute(std::string& out, uint8_t attr) {
  const int fg = attr & 7, bg = (attr >> 4) & 7;
  out += "\x1b[0";
  if (fg == 0 && bg == 0) {
    out += ";8";
  } else {
    if (fg == 0 && bg == 7) out += ";7";
    else if (fg == 1) out += ";4";
    if (attr & 0x08) out += ";1";
  }
  out += 'm';
}

void TerminalDisplay::set_attribute(std::string& out, uint8_t attr) {
  if (sgr_ == attr) return;
  if (monochrome_) {
    sgr_ = attr;
    set_monochrome_attribute(out, attr);
    return;
  }
  const int fg = foreground(attr), bg = background(attr);
  const bool fg_changed = sgr_ == kUnknown || foreground(sgr_) != fg;
  const bool bg_changed = sgr_ == kUnknown || background(sgr_) != bg;
  sgr_ = attr;
  if (!fg_changed && !bg_changed) return;
  out += "\x1b[";
  if (fg_changed) append_number(out, fg < 8 ? 30 + fg : 90 + fg - 8);
  if (fg_changed && bg_changed) out += ';';
  if (bg_changed) append_number(out, bg < 8 ? 40 + bg : 100 + bg - 8);
  out += 'm';
}

void TerminalDisplay::put_cell(std::string& out, int row, int col,
                               const uint8_t* cell) {
  set_attribute(out, cell[1]);
  out += pc::cp437_to_utf8(cell[0]);
  uint8_t* shown = &shown_[(static_cast<size_t>(row) * cols_ + col) * 2];
  shown[0] = cell[0];
  shown[1] = cell[1];
  // After the last column the terminal either wraps or stays put,
  // depending on its auto-wrap mode: only a full position is safe next.
  if (++term_col_ >= cols_) term_row_ = term_col_ = kUnknown;
}

// Bytes needed to rewrite cells [from, to) of a row as they are, or more
// than kMaxGapCost when that is clearly worse than moving the cursor.
int TerminalDisplay::gap_cost(const uint8_t* cells, int row, int from,
                              int to) const {
  if (to - from > kMaxGapCost || sgr_ == kUnknown) return kMaxGapCost + 1;
  int cost = 0;
  int fg = foreground(sgr_), bg = background(sgr_);
  for (int col = from; col < to && cost <= kMaxGapCost; ++col) {
    const uint8_t* cell = &cells[(static_cast<size_t>(row) * cols_ + col) * 2];
    const int cell_fg = foreground(cell[1]), cell_bg = background(cell[1]);
    cost += sgr_size(fg, bg, cell_fg, cell_bg);
    cost += static_cast<int>(pc::cp437_to_utf8(cell[0]).size());
    fg = cell_fg;
    bg = cell_bg;
  }
  return cost;
}

std::string TerminalDisplay::flush(const uint8_t* cells, int cols, int rows,
                                   int cursor_row, int cursor_col,
                                   bool cursor_visible) {
  std::string out;
  if (cols <= 0 || rows <= 0) return out;
  const size_t size = static_cast<size_t>(cols) * rows * 2;
  const bool full = !valid_ || cols != cols_ || rows != rows_;
  if (full) {
    // Clearing first blanks whatever a larger terminal shows beyond us.
    out += "\x1b[0m\x1b[2J";
    valid_ = true;
    cols_ = cols;
    rows_ = rows;
    shown_.assign(size, 0);
    sgr_ = term_row_ = term_col_ = cursor_shown_ = kUnknown;
  }

  if (!full) scroll_moved_rows(cells, out);

  const bool show = cursor_visible && cursor_row >= 0 && cursor_row < rows &&
                    cursor_col >= 0 && cursor_col < cols;
  if (!show && cursor_shown_ != 0) {
    out += "\x1b[?25l";  // before drawing, so it does not flit about
    cursor_shown_ = 0;
  }

  for (int row = 0; row < rows; ++row) {
    const uint8_t* line = cells + static_cast<size_t>(row) * cols * 2;
    const uint8_t* shown_line = &shown_[static_cast<size_t>(row) * cols * 2];
    for (int col = 0; col < cols; ++col) {
      if (!full && std::memcmp(line + col * 2, shown_line + col * 2, 2) == 0)
        continue;
      if (row == term_row_ && term_col_ != kUnknown && col > term_col_ &&
          gap_cost(cells, row, term_col_, col) <
              std::min(cuf_size(col - term_col_), cup_size(row, col))) {
        for (int c = term_col_; c < col; ++c) put_cell(out, row, c, line + c * 2);
      } else {
        move_to(out, row, col);
      }
      put_cell(out, row, col, line + col * 2);
    }
  }

  if (show) {
    move_to(out, cursor_row, cursor_col);
    if (cursor_shown_ != 1) {
      out += "\x1b[?25h";
      cursor_shown_ = 1;
    }
  }
  return out;
}

void TerminalDisplay::scroll_moved_rows(const uint8_t* cells, std::string& out) {
  const size_t row_bytes = static_cast<size_t>(cols_) * 2;
  auto now = [&](int row) { return cells + row * row_bytes; };
  auto was = [&](int row) { return &shown_[row * row_bytes]; };
  auto same = [&](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, row_bytes) == 0; };
  // The best block of rows a..b (new places) that stood d rows further
  // down (d > 0) or up (d < 0), counted by the rows it saves redrawing.
  int best_gain = 0, best_d = 0, best_a = 0, best_b = 0;
  for (int d = -kMaxScroll; d <= kMaxScroll; ++d) {
    if (d == 0) continue;
    int a = -1, gain = 0;
    for (int r = std::max(0, -d); r <= std::min(rows_, rows_ - d); ++r) {
      const bool moved = r < rows_ && r + d < rows_ && same(now(r), was(r + d));
      if (moved) {
        if (a < 0) a = r, gain = 0;
        if (!same(now(r), was(r))) ++gain;
        if (gain > best_gain) best_gain = gain, best_d = d, best_a = a, best_b = r;
      } else {
        a = -1;
      }
    }
  }
  if (best_gain < kMinScrollGain) return;
  const int d = best_d;
  const int top = std::min(best_a, best_a + d), bottom = std::max(best_b, best_b + d);
  // Scrolling region, scroll up (S) or down (T), region back to the whole
  // screen; the region's set-up leaves the cursor at the top left.
  out += "\x1b[";
  append_number(out, top + 1);
  out += ';';
  append_number(out, bottom + 1);
  out += "r\x1b[";
  if (std::abs(d) > 1) append_number(out, std::abs(d));
  out += d > 0 ? "S" : "T";
  out += "\x1b[r";
  term_row_ = term_col_ = kUnknown;
  if (d > 0) {
    std::memmove(was(top), was(top + d), static_cast<size_t>(bottom - top + 1 - d) * row_bytes);
  } else {
    std::memmove(was(top - d), was(top), static_cast<size_t>(bottom - top + 1 + d) * row_bytes);
  }
  // The rows the scroll blanked hold what no cell can equal, so that they
  // are drawn again whatever they are to show.
  const int first_blank = d > 0 ? bottom - d + 1 : top;
  for (int r = first_blank; r < first_blank + std::abs(d); ++r)
    for (size_t i = 0; i < row_bytes; ++i) was(r)[i] = static_cast<uint8_t>(~now(r)[i]);
}

}  // namespace host
