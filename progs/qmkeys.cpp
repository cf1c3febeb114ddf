/*
 * QMKEYS clears the screen, draws a framed title line and lists each key it reads with its Alt and
 * Shift state. Rows 7 to 24 take the list, scrolling up one row once they are full. On two Esc
 * keys in a row it clears the screen and puts back the cursor shape saved at the start.
 */
#include "progs/qmkeys.h"

#include <cstdio>
#include <string>

#include "pc/machine.h"
#include "screen/screen.h"

namespace progs {

namespace {
constexpr int kFirstRow = 7;
constexpr int kLastRow = 24;
constexpr int kTextAttr = 0x07;
constexpr int kFrameAttr = 0x1F;
}  // namespace

int KeysProgram::main(pc::Machine& m, const pc::Process& p) {
  screen::Screen s(m, pc::FarPtr(p.image_seg, 0));
  // Kept so the cursor's shape can be restored after hide_cursor.
  const uint32_t cursor = s.get_cursor_state();
  s.fill_rect(1, 1, 25, 80, kTextAttr);
  s.draw_frame(1, 1, 5, 80, 2, kFrameAttr);
  s.fill_rect(2, 2, 4, 79, kFrameAttr);
  s.set_cursor(3, 3);
  s.print_at_cursor("QMKEYS - adapter " + std::to_string(s.detect_adapter()) +
                        ". Press keys to see their codes; Esc twice ends.",
                    screen::kKeepAttribute);
  s.hide_cursor();
  int row = kFirstRow;
  int last = 0;
  for (;;) {
    int key = s.read_key();
    // A zero key is neither shown nor counted between the two Esc keys.
    if (key == 0) continue;
    char line[80];
    std::snprintf(line, sizeof line, "key %5d  alt %2d  shift %2d", key, s.alt_held(), s.shift_held());
    if (row > kLastRow) {
      s.scroll_rect_up(kFirstRow, 1, kLastRow, 80, 1);
      row = kLastRow;
    }
    s.set_cursor(row, 3);
    s.print_at_cursor(line, kTextAttr);
    ++row;
    // Only two Esc presses in a row end the program: Esc, A, Esc does not.
    if (key == 27 && last == 27) break;
    last = key;
  }
  s.fill_rect(1, 1, 25, 80, kTextAttr);
  s.set_cursor_state(cursor);
  s.set_cursor(1, 1);
  s.show_cursor();
  return 0;
}

}  // namespace progs
