#pragma once
// A libvterm terminal that the display's output is fed into, so tests can
// compare what a terminal would show with the cells that were rendered.
#include <vterm.h>

#include <cstdint>
#include <string>

namespace host_test {

class VtermScreen {
 public:
  VtermScreen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &VtermScreen::on_prop;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void write(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }

  char32_t char_at(int row, int col) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell.chars[0];
  }
  bool cursor_visible() const { return cursor_visible_; }
  VTermPos cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  // Empty when the terminal shows the cells (characters, colours) and the
  // cursor as given; else a description of the first difference.
  std::string differences(const uint8_t* cells, int cursor_row,
                          int cursor_col, bool cursor_visible) const;

 private:
  static int on_prop(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<VtermScreen*>(user)->cursor_visible_ = val->boolean;
    return 1;
  }

  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
};

}  // namespace host_test
