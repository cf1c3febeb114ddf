#pragma once
// The reading screen: a title bar on the first row, the document's rows
// between, a line for hints, prompts and messages at the bottom. Moving by
// a few rows scrolls the text area and draws only the rows that came into
// view, so the terminal is sent little more than those rows.
#include <cstdint>
#include <string>

#include "screen/screen.h"
#include "viewer/page_store.h"
#include "viewer/record.h"
#include "viewer/search.h"

namespace viewer {

// The PC's text screen; the terminal's size is used when the host knows it,
// down to the smallest screen the reader is laid out for.
inline constexpr int kColumns = 80;
inline constexpr int kMinColumns = 40;
inline constexpr int kMinRows = 10;
// Lines are stored with at most 136 characters; tabs can widen them.
inline constexpr int kMaxLeft = 255;

class View {
 public:
  View(screen::Screen& s, PageStore& store, const Options& options, bool mono);

  // The screen's size (25, 43 or 50 rows of 80 on the PC, or the
  // terminal's); redraws everything unless told not to (a menu or window
  // over the screen draws itself).
  void set_size(int columns, int rows, bool draw = true);
  void set_rows(int rows) { set_size(cols_, rows); }
  int rows() const { return rows_; }
  int columns() const { return cols_; }
  int height() const { return rows_ - 2; }

  int64_t top() const { return top_; }
  int left() const { return left_; }
  // The last top row: the last line at the bottom, or the last page at
  // the top, whichever lies further on.
  int64_t max_top() const;
  // The largest useful left offset for the rows on the screen.
  int max_left();

  // Clamps, then shows; a small vertical move scrolls the text area.
  void go_to(int64_t top, int left);
  void redraw();

  // The page and 1-based line of the first text row on the screen.
  RowRef top_line() const;

  uint8_t base() const { return base_; }
  void cycle_foreground();
  void cycle_background();

  void set_match(const Match& m);
  void clear_match();
  // Auto scroll for the title bar: direction +1/-1 (0: off) and speed.
  void set_auto(int direction, int speed);

  // The bottom line: hints when text is empty.
  void message(const std::string& text);
  uint8_t bar_attribute() const;

 private:
  void draw_rows(int first, int last);
  void draw_row(int screen_row, int64_t doc_row);
  void draw_title();
  void print(int row, int column, const std::string& text, uint8_t attr);

  screen::Screen& s_;
  PageStore& store_;
  Options options_;
  uint8_t base_;
  int rows_ = 25;
  int cols_ = kColumns;
  int64_t top_ = 0;
  int left_ = 0;
  Match match_;
  int auto_direction_ = 0;
  int auto_speed_ = 5;
  std::string message_;
};

}  // namespace viewer
