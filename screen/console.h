#pragma once
// Console operations through the BIOS and DOS: the text cursor, the
// keyboard (key codes, shift state), the bell and short pauses.
#include <cstdint>
#include <optional>

#include "pc/machine.h"

namespace screen {

// What set_cursor changes; an omitted field keeps its current value.
// visible: 1 shows the cursor, any other value hides it.
struct CursorArgs {
  std::optional<int> row{}, column{}, visible{}, start_line{}, end_line{};
};

class Console {
 public:
  explicit Console(pc::Machine& m) : machine_(m) {}

  // Rows and columns are 1-based; all of these act on the active page.
  void set_cursor(const CursorArgs& args);
  void set_cursor(int row, int column);
  int cursor_row();
  int cursor_column();
  void show_cursor();
  void hide_cursor();
  // Low word: cursor shape (start line << 8 | end line); high word:
  // position (row << 8 | column, 0-based).
  uint32_t get_cursor_state();
  void set_cursor_state(uint32_t state);

  // Never waits: 0 when no key is waiting, 1-255 a character, minus the
  // scan code for an extended key (F1 -59).
  int read_key();
  int alt_held();    // -1 / 0
  int shift_held();  // -1 / 0, either Shift key
  void beep();
  // Waits until the low byte of the tick count has changed n times.
  void pause_ticks(int n);

 private:
  int active_page();
  // INT 10h function 03h for the active page: position in dx, shape in cx.
  void read_cursor(int page, uint16_t& position, uint16_t& shape);
  void write_position(int page, uint16_t position);
  void write_shape(uint16_t shape);

  pc::Machine& machine_;
};

}  // namespace screen
