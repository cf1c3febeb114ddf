/*
 * Edits a fixed-width field in place, one key at a time, redrawing the whole field and placing the
 * cursor after each key until Return or ESC ends it. The text always stays exactly width
 * characters long: inserting drops the last character and deleting pads with a space. The cursor
 * shape shows the mode.
 */
#include "capture/field.h"

#include "capture/pop_up.h"
#include "screen/keys.h"

namespace capture {

namespace {

using namespace screen::key;

bool monochrome(screen::Screen& s) {
  switch (s.detect_adapter()) {
    case screen::kMda:
    case screen::kHercules:
    case screen::kEgaMono:
    case screen::kVgaMono:
    case screen::kMcgaMono:
      return true;
    default:
      return false;
  }
}

}  // namespace

FieldResult edit_field(CapturePopUp& session, int row, int column, int width, std::string text, int attr) {
  screen::Screen& s = session.s;
  text.resize(size_t(width), ' ');
  const int normal_end = monochrome(s) ? 12 : 7;
  const int normal_start = normal_end - 1;
  bool inserting = false;
  int pos = 0;
  auto shape = [&] {
    // Insert mode starts the cursor six lines higher, so it becomes a tall block: 0 to 7 on colour
    // adapters, 5 to 12 on monochrome ones.
    const int start = inserting ? normal_start - 6 : normal_start;
    s.set_cursor(screen::CursorArgs{.start_line = start, .end_line = normal_end});
  };
  shape();
  for (;;) {
    s.set_cursor(row, column);
    s.print_at_cursor(text, attr);
    s.set_cursor(row, column + pos);
    const int key = session.read_key();
    if (key == kEnter || key == kEsc) return FieldResult{text, key};
    // Key codes from 20h to FFh are characters to put in the field.
    if (key >= 0x20 && key <= 0xFF) {
      if (inserting) {
        text.insert(size_t(pos), 1, char(key));
        text.pop_back();
      } else {
        text[size_t(pos)] = char(key);
      }
      // The position stops on the last column, so further typing keeps replacing that character.
      if (pos < width - 1) ++pos;
    } else if (key == kIns) {
      inserting = !inserting;
      shape();
    } else if (key == kLeft) {
      if (pos > 0) --pos;
    } else if (key == kRight) {
      if (pos < width - 1) ++pos;
    } else if (key == kHome) {
      pos = 0;
    } else if (key == kEnd) {
      // End goes just past the last non-blank character, but never beyond the last column. For
      // example, "AB  " with width 4 gives last 1, so pos becomes 2.
      const size_t last = text.find_last_not_of(' ');
      if (last == std::string::npos) pos = 0;
      else pos = std::min(int(last) + 1, width - 1);
    } else if (key == kDel) {
      text.erase(size_t(pos), 1);
      text.push_back(' ');
    } else if (key == kBackspace) {
      if (pos > 0) {
        --pos;
        text.erase(size_t(pos), 1);
        text.push_back(' ');
      }
    }
  }
}

}  // namespace capture
