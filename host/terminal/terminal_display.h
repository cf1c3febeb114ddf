#pragma once
// Shows a PC text screen on an ANSI terminal, sending only what changed.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class TerminalDisplay {
 public:
  // Bytes that take the terminal over for a full-screen display (alternate
  // screen, no auto-wrap, plain attributes, cursor hidden) and give it back.
  static std::string enter();
  static std::string leave();
  // Asks the terminal to report the mouse (buttons and wheel, SGR form);
  // leave() switches it off again.
  static std::string report_mouse();
  // Has the terminal mark a paste with ESC [ 200~ ... ESC [ 201~.
  static std::string bracket_pastes();
  // What a terminal of cols x rows shows instead of a PC screen it cannot
  // hold: why, and what to do.
  // What keys do at the too-small notice.
  enum class NoticeKeys { ctrl_c_stops, q_or_esc_leave, typed_on };
  static std::string too_small_notice(int cols, int rows, int needed_rows = 25, int needed_cols = 80,
                                      NoticeKeys keys = NoticeKeys::ctrl_c_stops);

  // The bytes that bring the terminal from what was last sent to this
  // screen. Rows that moved up or down together since the last flush are
  // moved by scrolling the terminal, so that a program scrolling its text
  // costs the rows that came into view, not a redraw. cells: rows * cols pairs of character (code page 437) and
  // attribute byte, as in PC video memory. The cursor is 0-based; one
  // outside the screen counts as hidden, as a program that parks it below
  // the last row expects. Nothing changed gives an empty string. A new
  // screen size forces a full redraw.
  std::string flush(const uint8_t* cells, int cols, int rows, int cursor_row,
                    int cursor_col, bool cursor_visible);

  // Forget what the terminal shows: the next flush clears and redraws all,
  // as needed after a resize or when another program wrote to the terminal.
  void invalidate() { valid_ = false; }

  // A monochrome monitor shows attributes, not colours: normal, bright,
  // underline (foreground 1), reverse (70h) and invisible (00h).
  void set_monochrome(bool on) {
    if (on != monochrome_) valid_ = false;
    monochrome_ = on;
  }

 private:
  void move_to(std::string& out, int row, int col);
  void set_attribute(std::string& out, uint8_t attr);
  void put_cell(std::string& out, int row, int col, const uint8_t* cell);
  int gap_cost(const uint8_t* cells, int row, int from, int to) const;
  void scroll_moved_rows(const uint8_t* cells, std::string& out);

  void set_monochrome_attribute(std::string& out, uint8_t attr);

  bool valid_ = false;
  bool monochrome_ = false;
  int cols_ = 0;
  int rows_ = 0;
  std::vector<uint8_t> shown_;  // the cells as the terminal shows them
  int sgr_ = -1;                // attribute in effect, -1 unknown
  int term_row_ = -1;           // terminal cursor, -1 unknown
  int term_col_ = -1;
  int cursor_shown_ = -1;  // 1 shown, 0 hidden, -1 unknown
};

}  // namespace host
