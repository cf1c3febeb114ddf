/*
 * Draws on a text page by writing character and attribute cells straight into video memory through
 * the Video base's single-access helpers, never through BIOS output calls. Every public operation
 * first calls open_page to get a PageView for the requested or active page, then finds each row's
 * first cell with PageView::cell and steps two bytes per column, since a cell is a character byte
 * followed by an attribute byte. An attribute of kKeepAttribute turns every write into a
 * character-only write. Saving and restoring use one 16-bit word per cell in program memory, so a
 * restored area comes back byte for byte.
 */
#include "screen/screen.h"

#include <algorithm>
#include <array>

namespace screen {

namespace {

// The space written by fill_rect and into the rows that scrolling leaves behind.
constexpr uint8_t kBlank = 0x20;

// The six border characters of one style; draw_frame puts the corners at the four ends and repeats
// horizontal and vertical along the edges.
struct FrameChars {
  uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

// Code page 437 line-drawing characters of styles 1 to 4.
constexpr std::array<FrameChars, 4> kFrameStyles{{
    {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},  // single
    {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},  // double
    {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE},  // double horizontals
    {0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD},  // double verticals
}};

FrameChars frame_chars(int style) {
  const uint8_t code = uint8_t(style);
  // Only the low byte of the style counts, so style 257 acts as style 1; code - 1 turns styles 1
  // to 4 into table indexes 0 to 3.
  if (code >= 1 && code <= kFrameStyles.size()) return kFrameStyles[code - 1];
  // Any other byte, 0 included, becomes all six border characters; style 42, for example, draws
  // every border cell with character code 42.
  return {code, code, code, code, code, code};
}

// Compared on the low byte, so -1 and 511 also select character-only writes.
bool keeps_attribute(int attribute) { return uint8_t(attribute) == kKeepAttribute; }

}  // namespace

// The page is opened once, and put chooses between a character-only write and a full-cell write by
// the keep flag worked out once per call.
void Screen::draw_frame(int top, int left, int bottom, int right, int style, int attribute,
                        int page) {
  const PageView v = open_page(page);
  const FrameChars f = frame_chars(style);
  const bool keep = keeps_attribute(attribute);
  const uint8_t attr = uint8_t(attribute);
  auto put = [&](int row, int column, uint8_t ch) {
    if (keep) write_char(v, v.cell(row, column), ch);
    else write_cell(v, v.cell(row, column), ch, attr);
  };
  // Smaller than 3 x 3: the same order, so later edges overwrite earlier.
  put(top, left, f.top_left);
  for (int c = left + 1; c < right; ++c) put(top, c, f.horizontal);
  put(top, right, f.top_right);
  // The sides cover only the rows strictly between top and bottom, so the corners already drawn
  // stay.
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, f.vertical);
    put(r, right, f.vertical);
  }
  // With top == bottom these writes land on the top row's own cells, so a one-row frame shows
  // bottom_left, horizontals and bottom_right.
  put(bottom, left, f.bottom_left);
  for (int c = left + 1; c < right; ++c) put(bottom, c, f.horizontal);
  put(bottom, right, f.bottom_right);
}

// Each row's first cell is computed once and the address then moves two bytes per column; with
// keep set only the characters are blanked and the old attributes remain.
void Screen::fill_rect(int top, int left, int bottom, int right, int attribute, int page) {
  const PageView v = open_page(page);
  const bool keep = keeps_attribute(attribute);
  const uint8_t attr = uint8_t(attribute);
  for (int r = top; r <= bottom; ++r) {
    pc::FarPtr at = v.cell(r, left);
    for (int c = left; c <= right; ++c, at = at + 2) {
      if (keep) write_char(v, at, kBlank);
      else write_cell(v, at, kBlank, attr);
    }
  }
}

// write_attr touches only the attribute byte, so the text on the screen stays as it is.
void Screen::paint_rect(int top, int left, int bottom, int right, int attribute) {
  const PageView v = open_page(-1);
  for (int r = top; r <= bottom; ++r) {
    pc::FarPtr at = v.cell(r, left);
    for (int c = left; c <= right; ++c, at = at + 2) write_attr(v, at, uint8_t(attribute));
  }
}

void Screen::print_at_cursor(std::string_view text, int attribute) {
  const PageView v = open_page(-1);
  // The cells of a page are contiguous, so running on past the end of the
  // row continues at the start of the next one.
  const uint16_t position = uint16_t(get_cursor_state() >> 16);
  // The BIOS position is 0-based, row in the high byte and column in the low, while cell takes
  // 1-based values; position 0x0305 becomes cell(4, 6).
  pc::FarPtr at = v.cell((position >> 8) + 1, (position & 0xFF) + 1);
  const bool keep = keeps_attribute(attribute);
  for (char ch : text) {
    // The cast to uint8_t passes bytes above 127 to video memory as the same byte value.
    if (keep) write_char(v, at, uint8_t(ch));
    else write_cell(v, at, uint8_t(ch), uint8_t(attribute));
    at = at + 2;
  }
}

// The buffer advances two bytes per cell across all rows without gaps, so 3 rows by 10 columns
// fill 30 words, 60 bytes.
void Screen::save_rect(int top, int left, int bottom, int right, pc::FarPtr buffer, int page) {
  const PageView v = open_page(page);
  for (int r = top; r <= bottom; ++r) {
    pc::FarPtr at = v.cell(r, left);
    for (int c = left; c <= right; ++c, at = at + 2, buffer = buffer + 2)
      m_.mem.write16(buffer, read_cell(v, at));
  }
}

// Reads the words in the order save_rect wrote them, so a save followed by a restore of the same
// rectangle and page gives back the cells unchanged.
void Screen::restore_rect(int top, int left, int bottom, int right, pc::FarPtr buffer,
                          int page) {
  const PageView v = open_page(page);
  for (int r = top; r <= bottom; ++r) {
    pc::FarPtr at = v.cell(r, left);
    for (int c = left; c <= right; ++c, at = at + 2, buffer = buffer + 2) {
      const uint16_t cell = m_.mem.read16(buffer);
      write_cell(v, at, uint8_t(cell), uint8_t(cell >> 8));
    }
  }
}

void Screen::restore_rect_stride(int top, int left, int bottom, int right, int stride,
                                 pc::FarPtr buffer) {
  const PageView v = open_page(-1);
  // Only from moves per cell; buffer moves stride cells per row, so restoring columns 5 to 9 of an
  // area saved 20 cells wide uses stride 20 and skips 15 saved cells each row.
  for (int r = top; r <= bottom; ++r, buffer = buffer + uint16_t(stride * 2)) {
    pc::FarPtr at = v.cell(r, left);
    pc::FarPtr from = buffer;
    for (int c = left; c <= right; ++c, at = at + 2, from = from + 2) {
      const uint16_t cell = m_.mem.read16(from);
      write_cell(v, at, uint8_t(cell), uint8_t(cell >> 8));
    }
  }
}

// Uses the caller's PageView instead of opening the page again, and writes only the character byte
// of each cell.
void Screen::blank_chars(const PageView& v, int top, int left, int bottom, int right) {
  for (int r = top; r <= bottom; ++r) {
    pc::FarPtr at = v.cell(r, left);
    for (int c = left; c <= right; ++c, at = at + 2) write_char(v, at, kBlank);
  }
}

void Screen::scroll_rect_up(int top, int left, int bottom, int right, int lines, int page) {
  if (lines <= 0) return;
  const PageView v = open_page(page);
  lines = std::min(lines, bottom - top + 1);
  // Copying from the top down reads each source row before any later step can overwrite it.
  for (int r = top; r + lines <= bottom; ++r) {
    pc::FarPtr to = v.cell(r, left);
    pc::FarPtr from = v.cell(r + lines, left);
    for (int c = left; c <= right; ++c, to = to + 2, from = from + 2) move_cell(v, from, to);
  }
  blank_chars(v, bottom - lines + 1, left, bottom, right);
}

void Screen::scroll_rect_down(int top, int left, int bottom, int right, int lines, int page) {
  if (lines <= 0) return;
  const PageView v = open_page(page);
  lines = std::min(lines, bottom - top + 1);
  // Copies from the bottom up, the reverse of scroll_rect_up, so no source row is overwritten
  // before it has moved down.
  for (int r = bottom; r - lines >= top; --r) {
    pc::FarPtr to = v.cell(r, left);
    pc::FarPtr from = v.cell(r - lines, left);
    for (int c = left; c <= right; ++c, to = to + 2, from = from + 2) move_cell(v, from, to);
  }
  // With lines equal to the height the copy loop runs zero times and every row of the rectangle is
  // blanked.
  blank_chars(v, top, left, top + lines - 1, right);
}

// The string's current length sets how many cells are read, so an empty string reads none; like
// print_at_cursor, reading runs past the row's end into the next row.
void Screen::read_screen_text(int row, int column, std::string& text, int page) {
  const PageView v = open_page(page);
  pc::FarPtr at = v.cell(row, column);
  for (char& ch : text) {
    ch = char(read_char(v, at));
    at = at + 2;
  }
}

}  // namespace screen
