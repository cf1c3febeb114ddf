/*
 * Edits one field in place. The value is copied into a buffer padded or cut to the field width,
 * keys are read until one ends the editing, and the buffer is returned without trailing blanks.
 * The cursor position, the selected-value flag and insert mode live in the context's EditState, so
 * F1, F10 or an Alt key can leave the field and a later call with kResume picks up there.
 * edit_number runs the same editor in a loop that parses the digits and repeats until the number
 * is in range.
 */
#include "forms/field_editor.h"

#include <algorithm>
#include <cstdint>

#include "forms/message_box.h"
#include "screen/keys.h"

namespace forms {

namespace {

using namespace screen::key;

bool blank(char ch) { return ch == ' ' || ch == '\0'; }
bool digit(int k) { return k >= '0' && k <= '9'; }

// Length of the text without its trailing blanks.
int used_length(const std::string& s) {
  int n = int(s.size());
  while (n > 0 && blank(s[size_t(n - 1)])) --n;
  return n;
}

class FieldEditor {
 public:
  // The width is raised to at least 1 so that position 1 always exists. Row and column are taken
  // from the cursor here, so the caller must place the cursor before constructing.
  FieldEditor(Context& c, const std::string& text, int width, bool digits_only, int colour)
      : c_(c), s_(c.screen), e_(c.edit), text_(text), width_(std::max(width, 1)),
        digits_only_(digits_only), colour_(colour) {
    row_ = s_.cursor_row();
    column_ = s_.cursor_column();
  }

  void run(int& entry_mode, int& ending_key);
  // Whether a key changed the value since the field was entered.
  bool edited() const { return edited_; }
  std::string result() const { return buf_.substr(0, size_t(used_length(buf_))); }

 private:
  void start(int& entry_mode);
  // The buffer is always width_ cells long, so reprinting to its end also blanks any characters
  // left over on screen.
  void rewrite_from(int pos) {
    s_.set_cursor(row_, column_ + pos - 1);
    s_.print_at_cursor(std::string_view(buf_).substr(size_t(pos - 1)), colour_);
  }
  void paint_selection(int attr) {
    const int n = used_length(buf_);
    if (n > 0) s_.paint_rect(row_, column_, row_, column_ + n - 1, attr);
  }
  void delete_at(int pos) {
    edited_ = true;
    buf_.erase(size_t(pos - 1), 1);
    // The blank appended at the right keeps the buffer exactly width_ long after the erase.
    buf_.push_back(' ');
    rewrite_from(pos);
  }
  int end_position() const {
    const int n = used_length(buf_);
    // This is one past the last non-blank, but never past the field: with width 2, both "6" and
    // "64" give 2.
    return n == width_ ? width_ : n + 1;
  }
  char at(int pos) const { return buf_[size_t(pos - 1)]; }
  void extended_key(int k, int& ending_key);
  void ordinary_key(int k, int& ending_key, bool& restart);

  Context& c_;
  screen::Screen& s_;
  EditState& e_;
  const std::string text_;
  const int width_;
  const bool digits_only_;
  const int colour_;
  int row_ = 1, column_ = 1;
  std::string buf_;
  bool edited_ = false;
};

void FieldEditor::start(int& entry_mode) {
  edited_ = false;
  buf_ = text_.substr(0, size_t(width_));
  buf_.resize(size_t(width_), ' ');
  // A resume rebuilds the buffer from the text returned when the field was left, without
  // reprinting it. Changing entry_mode to kEnterAfresh means a later Ctrl+R restores the value
  // instead of resuming.
  if (entry_mode == kResume) {
    if (e_.fresh) paint_selection(reverse_colour(colour_));
    entry_mode = kEnterAfresh;
  } else {
    e_.fresh = true;
    e_.position = 1;
    rewrite_from(1);
    paint_selection(reverse_colour(colour_));
  }
  // This keeps a position left over from a wider field inside this one.
  e_.position = std::clamp(e_.position, 1, width_);
}

void FieldEditor::run(int& entry_mode, int& ending_key) {
  bool restart = true;
  while (restart) {
    restart = false;
    start(entry_mode);
    ending_key = 0;
    while (ending_key == 0 && !restart) {
      s_.set_cursor(row_, column_ + e_.position - 1);
      s_.show_cursor();
      const int k = s_.read_key();
      // Alt combinations arrive as negative codes while Alt is held. They leave the field with
      // entry_mode set to kResume, so the form engine can act on them and the editor can resume
      // later.
      if (k == kF1 || k == kF10 || (k < 0 && s_.alt_held() != 0)) {
        paint_selection(colour_);
        ending_key = k;
        entry_mode = kResume;
        break;
      }
      // Any nonzero key removes the selection, whether or not it replaces the value.
      if (e_.fresh && k != 0) {
        e_.fresh = false;
        paint_selection(colour_);
        // Only a key that types a character replaces the value; other
        // control characters are ignored and write nothing.
        if ((k >= 32 || k == kCtrlE) && (!digits_only_ || digit(k))) {
          buf_.assign(size_t(width_), ' ');
          e_.position = 1;
          edited_ = true;
          // The screen must not go on showing a value the field no longer
          // holds, whatever the key turns out to do.
          rewrite_from(1);
        }
      }
      // Negative codes are extended keys and positive codes are characters; a zero code is
      // ignored.
      if (k < 0) extended_key(k, ending_key);
      else if (k > 0) ordinary_key(k, ending_key, restart);
    }
  }
  s_.hide_cursor();
}

void FieldEditor::extended_key(int k, int& ending_key) {
  int& pos = e_.position;
  switch (k) {
    case kHome: pos = 1; break;
    case kEnd: pos = end_position(); break;
    case kIns: toggle_insert_mode(c_); break;
    case kLeft: pos = std::max(pos - 1, 1); break;
    case kRight: pos = std::min(pos + 1, width_); break;
    case kDel: delete_at(pos); break;
    case kCtrlLeft:
      // From a blank, Ctrl+Left first skips back over blanks, then walks back over the word to the
      // blank before it or to position 1. In "ab cd", starting at 5, it stops at 3.
      if (blank(at(pos)))
        while (pos > 1 && blank(at(pos))) --pos;
      while (pos > 1 && !blank(at(pos))) --pos;
      break;
    case kCtrlRight: {
      const int e = end_position();
      // Ctrl+Right moves forward the same way but never goes past end_position.
      if (blank(at(pos)))
        while (pos < e && blank(at(pos))) ++pos;
      while (pos < e && !blank(at(pos))) ++pos;
      break;
    }
    case kShiftTab:
    case kUp:
    case kDown:
      ending_key = k;
      break;
    default:
      break;
  }
}

void FieldEditor::ordinary_key(int k, int& ending_key, bool& restart) {
  int& pos = e_.position;
  switch (k) {
    case kBackspace:
      // Backspace steps left and deletes there; at position 1 it does nothing.
      if (pos > 1) delete_at(--pos);
      return;
    case kCtrlK:
      edited_ = true;
      std::fill(buf_.begin() + (pos - 1), buf_.end(), ' ');
      rewrite_from(pos);
      return;
    case kTab:
    case kEnter:
    case kEsc:
      ending_key = k;
      return;
    // Ctrl+R makes run call start again, which reloads the value the field was entered with and
    // selects it.
    case kCtrlR:
      restart = true;
      return;
    default:
      break;
  }
  // Control characters below 32 are ignored, except Ctrl+E, which types the Esc character (27)
  // itself.
  if (k != kCtrlE && k < 32) return;
  const char ch = k == kCtrlE ? char(kEsc) : char(k);
  if (digits_only_ && !digit(uint8_t(ch))) return;
  edited_ = true;
  if (e_.insert_mode) {
    // In insert mode the character in the last cell falls off the end.
    buf_.insert(size_t(pos - 1), 1, ch);
    buf_.pop_back();
  } else {
    buf_[size_t(pos - 1)] = ch;
  }
  rewrite_from(pos);
  // On the last cell the cursor stays put, so further typing overwrites that cell.
  if (pos < width_) ++pos;
}

// Leading blanks, then digits up to the first non-digit, as a 16-bit value.
int parse_number(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  uint16_t v = 0;
  // Digits accumulate modulo 65536 and the result is read as signed. For example, "7x" gives 7 and
  // an all-blank text gives 0.
  for (; i < t.size() && digit(uint8_t(t[i])); ++i) v = uint16_t(v * 10 + (t[i] - '0'));
  return int16_t(v);
}

// edit_field, also telling whether the value was changed.
bool edit_text(Context& c, std::string& text, int width, bool digits_only, int& entry_mode,
               int& ending_key, int colour) {
  FieldEditor editor(c, text, width, digits_only, colour);
  editor.run(entry_mode, ending_key);
  text = editor.result();
  return editor.edited();
}

}  // namespace

void edit_field(Context& c, std::string& text, int width, bool digits_only, int& entry_mode,
                int& ending_key, int colour) {
  edit_text(c, text, width, digits_only, entry_mode, ending_key, colour);
}

void edit_number(Context& c, int row, int column, int& value, int width, int maximum, int minimum,
                 int colour, int& entry_mode, FormState& state) {
  screen::Screen& s = c.screen;
  if (row < 0) row = s.cursor_row();
  if (column < 0) column = s.cursor_column();
  for (;;) {
    std::string text = number_text(value);
    s.set_cursor(row, column);
    // The ending key is stored in state.pending_key, so the next form_key_step handles it.
    const bool edited = edit_text(c, text, width, true, entry_mode, state.pending_key, colour);
    // A field left as it was shown keeps its value, even one whose text
    // does not fit the field or is no plain number (from a settings file).
    const int number = edited ? parse_number(text) : value;
    if (number >= minimum && number <= maximum) {
      value = number;
      return;
    }
    s.set_cursor(screen::CursorArgs{.row = kBoxRow});
    message_box(c, "Error",
                "Entry is out of range|Valid range for this number is " + number_text(minimum) +
                    " - " + number_text(maximum) + "|",
                "", true, kErrorColour);
    // The nearer limit replaces the number. For example, with range 1 to 99, entering 0 reopens
    // the field showing 1.
    value = number > maximum ? maximum : minimum;
    // Entered afresh, so that the field shows the limit it now holds.
    entry_mode = kEnterAfresh;
  }
}

std::string number_text(int n) { return std::to_string(n); }

void toggle_insert_mode(Context& c) {
  EditState& e = c.edit;
  e.insert_mode = !e.insert_mode;
  const int start = e.insert_mode ? e.bottom_line - 1 : e.bottom_line / 2;
  // Only the shape changes: a hidden cursor stays hidden.
  const int hidden = int(c.screen.get_cursor_state() >> 8) & 0x20;
  c.screen.set_cursor(screen::CursorArgs{.start_line = start | hidden, .end_line = e.bottom_line});
}

}  // namespace forms
