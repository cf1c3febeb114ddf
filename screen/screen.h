#pragma once
// The text-screen operations the forms, dialogs and pop-ups are drawn
// with: frames, filled and painted rectangles, text at the cursor, saved and
// restored areas, scrolling, plus the console operations.
//
// Coordinates are 1-based and inclusive (top, left, bottom, right); nothing
// is clipped or checked. Of attributes, styles and pages only the low byte
// counts; page -1 is the active page. The video state lives in the calling
// program's simulated memory, so a resident program keeps it across pop-ups
// with no C++ state of its own.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "pc/memory.h"
#include "screen/console.h"
#include "screen/video.h"

namespace screen {

// As an attribute for draw_frame, fill_rect and print_at_cursor: write the
// characters only and leave the attributes on the screen.
inline constexpr int kKeepAttribute = 255;

class Screen : public Video, public Console {
 public:
  // state: kStateBytes of the program's memory, all zero before the first
  // use.
  Screen(pc::Machine& m, pc::FarPtr state) : Video(m, state), Console(m) {}
  static constexpr int kStateBytes = Video::kStateBytes;

  // Styles 1-4 are the single, double, double-horizontal and
  // double-vertical line frames; any other style draws the whole border
  // with the character of that code.
  void draw_frame(int top, int left, int bottom, int right, int style, int attribute,
                  int page = -1);
  void fill_rect(int top, int left, int bottom, int right, int attribute, int page = -1);
  // Attributes only, on the active page; 255 is an attribute like any other.
  void paint_rect(int top, int left, int bottom, int right, int attribute);
  // From the cursor on, continuing on the next row; the cursor stays.
  void print_at_cursor(std::string_view text, int attribute);

  // The buffer holds one word per cell (character low, attribute high), row
  // after row.
  void save_rect(int top, int left, int bottom, int right, pc::FarPtr buffer, int page = -1);
  void restore_rect(int top, int left, int bottom, int right, pc::FarPtr buffer, int page = -1);
  // Rows of the buffer are stride cells apart: part of a larger saved area.
  // The buffer points at the cell for (top, left). Active page.
  void restore_rect_stride(int top, int left, int bottom, int right, int stride,
                           pc::FarPtr buffer);

  // Moves the cells by the given number of lines and blanks the characters
  // of the rows left behind; their attributes stay. A count of the height
  // or more blanks the whole rectangle; 0 or less does nothing.
  void scroll_rect_up(int top, int left, int bottom, int right, int lines, int page = -1);
  void scroll_rect_down(int top, int left, int bottom, int right, int lines, int page = -1);

  // Fills text, as long as it already is, with the characters of the cells
  // from (row, column) on.
  void read_screen_text(int row, int column, std::string& text, int page = -1);

 private:
  void blank_chars(const PageView& v, int top, int left, int bottom, int right);
};

}  // namespace screen
