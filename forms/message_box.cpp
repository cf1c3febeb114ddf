/*
 * Shows a modal box: sizes it from the bar-separated lines and labels, opens a shadowed, framed
 * window with a separator at the cursor's row, centres the lines, lays the labels out as buttons,
 * steps the form until no item is current, then closes the window and returns the form's action.
 */
#include "forms/message_box.h"

#include <algorithm>
#include <vector>

#include "forms/form.h"
#include "forms/window.h"

namespace forms {

namespace {

// Each bar starts a new part, so an empty string gives one empty part and a trailing bar gives an
// empty last part.
std::vector<std::string> split_bars(const std::string& s) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t bar = s.find('|', from);
    parts.push_back(s.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) return parts;
    from = bar + 1;
  }
}

}  // namespace

int message_box(Context& c, const std::string& title, const std::string& text,
                const std::string& buttons, bool beep, int colour) {
  screen::Screen& s = c.screen;
  std::vector<std::string> lines = split_bars(text);
  if (lines.size() > size_t(kMaxBoxLines)) lines.resize(size_t(kMaxBoxLines));
  std::vector<std::string> labels = buttons.empty() ? std::vector<std::string>{" OK"} : split_bars(buttons);
  if (labels.size() > size_t(kMaxBoxButtons)) labels.resize(size_t(kMaxBoxButtons));

  // Each button takes its label plus six columns; labels " Yes" and " No" give a sum of 19, so w
  // stays 25 unless a line is longer.
  int sum = 0;
  for (const std::string& l : labels) sum += int(l.size()) + 6;
  int w = std::max(sum, 25);
  for (const std::string& l : lines) w = std::max(w, int(l.size()));
  const int n_lines = int(lines.size());

  WindowRecord win;
  win.top = s.cursor_row();
  win.left = 40 - (w + 8) / 2;
  win.width = w + 8;
  win.height = n_lines + 4;
  win.frame = -1;
  win.frame_colour = 0;
  win.fill_colour = colour;
  win.separator = 1;
  win.title = title;
  if (beep) s.beep();
  const int handle = c.windows.open_window(win);

  for (int i = 1; i <= n_lines; ++i) {
    const std::string& line = lines[size_t(i - 1)];
    s.set_cursor(win.top + i, win.left + 1 + (w + 6 - int(line.size())) / 2);
    s.print_at_cursor(line, colour);
  }

  ItemTable items(1);
  LabelTable label_table(1);
  int column = win.left + (w + 10 - sum) / 2;
  for (const std::string& l : labels) {
    FormItem it;
    it.kind = kButton;
    // This is the row between the separator (top + n_lines + 1) and the shadowed frame's bottom
    // row (top + n_lines + 3).
    it.row = win.top + n_lines + 2;
    it.column = column;
    items.push_back(it);
    label_table.push_back(l);
    column += int(l.size()) + 6;
  }

  FormState st;
  st.normal_colour = colour;
  draw_form(s, st, label_table, items);
  while (st.current >= 0) form_key_step(s, st, label_table, items);

  s.pause_ticks(2);
  c.windows.close_window(handle);
  return st.action;
}

}  // namespace forms
