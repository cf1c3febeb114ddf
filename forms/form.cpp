/*
 * Draws and drives a form from two parallel tables whose entry 0 is not an item. One table holds
 * labels (hot character first, then the shown text); the other holds FormItem records. draw_form
 * lays out every item, builds the Alt hot-key table in labels[0] and calls refresh_form.
 * refresh_form redraws only what the focus affects: check marks, the default button's brackets and
 * the cursor. form_key_step handles one key, either pending or read. It moves the focus, toggles a
 * check box, or leaves the form by making current negative.
 */
#include "forms/form.h"
#include "screen/keys.h"

#include <cstdlib>
#include <string_view>

namespace forms {

namespace {

constexpr int kDefaultColour = 0x70;
constexpr int kPressedColour = 0x07;
using namespace screen::key;

// Alt+letter scan codes, A to Z; Alt+1 .. Alt+9 are 78h .. 80h, Alt+0 81h.
constexpr unsigned char kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::string_view label_of(const LabelTable& labels, int i) {
  // Index 0 and indexes past the table give an empty label.
  return i >= 1 && size_t(i) < labels.size() ? std::string_view(labels[size_t(i)]) : std::string_view();
}

// The label without its hot character.
std::string_view shown_label(const LabelTable& labels, int i) {
  std::string_view l = label_of(labels, i);
  return l.empty() ? l : l.substr(1);
}

bool valid(const ItemTable& items, int i) { return i >= 1 && i <= item_count(items); }

int next_item(const ItemTable& items, int i) { return i >= item_count(items) ? 1 : i + 1; }
int previous_item(const ItemTable& items, int i) { return i <= 1 ? item_count(items) : i - 1; }

void build_hot_keys(LabelTable& labels, int n) {
  std::string table(size_t(n), '\0');
  for (int i = 1; i <= n; ++i) {
    std::string_view l = label_of(labels, i);
    // A label starting with a blank gets scan code 0 from alt_scan_code, so its item has no hot
    // key.
    if (!l.empty()) table[size_t(i - 1)] = char(alt_scan_code(l[0]));
  }
  labels[0] = table;
}

}  // namespace

// Swaps foreground and background. The background's blink bit is lost and the foreground's
// intensity bit cannot reach the background: 70h gives 07h, and 1Eh gives 61h.
int reverse_colour(int attribute) { return attribute / 16 + (attribute % 8) * 16; }

int alt_scan_code(char hot) {
  char c = hot;
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  if (c == '0') return 0x81;
  if (c >= '1' && c <= '9') return 0x78 + (c - '1');
  return 0;
}

void draw_form(screen::Screen& s, FormState& st, LabelTable& labels, ItemTable& items) {
  const int n = item_count(items);
  if (labels.empty()) labels.resize(1);
  // The labels table grows to match the items, so every item index has a label.
  if (labels.size() < items.size()) labels.resize(items.size());
  if (labels[0].empty()) build_hot_keys(labels, n);

  if (st.current == 0) st.current = 1;
  if (st.action == 0) st.action = 1;
  if (st.normal_colour == 0) st.normal_colour = kDefaultColour;
  const int normal = st.normal_colour;
  // The highlight is bright white on the same background unless the foreground already is white:
  // 70h gives 7Fh, and 7Fh falls back to reverse_colour, giving 77h.
  st.highlight_colour = normal % 16 < 15 ? (normal / 16) * 16 + 15 : reverse_colour(normal);

  s.hide_cursor();
  int buttons = 0;
  for (int i = 1; i <= n; ++i) {
    FormItem& it = items[size_t(i)];
    const std::string_view label = shown_label(labels, i);
    s.set_cursor(it.row, it.column);
    std::string text;
    int hot_offset = 0;  // where label position p lands: column + p + offset
    switch (it.kind) {
      case kTextField:
        // An entry mode of 0 becomes 1, so the field is first entered with its whole value
        // selected.
        if (it.value == 0) it.value = 1;
        if (it.top == 0) it.top = it.row;
        if (it.bottom == 0) it.bottom = it.top;
        text = std::string(label);
        // Traced: in "NName…", the second 'N' is at index 1, so p is 2 and the highlight lands on
        // column + 0, the label's first shown cell.
        hot_offset = -2;
        break;
      case kCheckBox:
        it.top = it.bottom = it.row;
        it.left = it.right = it.column + 1;
        text = "[ ] - " + std::string(label);
        // "[ ] - " puts six cells before the label, so label index p-1 lands at column + p + 4.
        hot_offset = 4;
        break;
      case kButton:
        it.value = ++buttons;
        it.top = it.bottom = it.row;
        it.left = it.column + 1;
        // right counts the full label including the hot character, so right + 1 is the '>' cell
        // that refresh_form paints.
        it.right = it.column + 1 + int(label_of(labels, i).size());
        text = "< " + std::string(label) + " >";
        hot_offset = 0;
        break;
      default:
        break;
    }
    s.print_at_cursor(text, normal);

    const std::string_view full = label_of(labels, i);
    if (!full.empty() && full[0] != ' ') {
      // The hot character is searched for case-sensitively after index 0: "xText Color (Color)"
      // highlights the lowercase x in "Text".
      const size_t at = full.find(full[0], 1);
      if (at != std::string_view::npos) {
        const int p = int(at) + 1;
        const int column = it.column + p + hot_offset;
        s.paint_rect(it.row, column, it.row, column, st.highlight_colour);
      }
    }
  }
  refresh_form(s, st, items);
}

void refresh_form(screen::Screen& s, FormState& st, ItemTable& items) {
  const int n = item_count(items);
  s.hide_cursor();
  const int c = std::abs(st.current);
  // Focus on a button makes it the default; focus elsewhere returns the default to the first
  // button.
  if (valid(items, c) && items[size_t(c)].kind == kButton) st.action = items[size_t(c)].value;
  else if (st.action > 1) st.action = 1;

  int buttons = 0;
  const FormItem* default_button = nullptr;
  for (int i = 1; i <= n; ++i) {
    FormItem& it = items[size_t(i)];
    s.set_cursor(it.row, it.column + 1);
    switch (it.kind) {
      case kTextField:
        // Text fields other than the focused one go back to entry mode 1, so the next visit
        // selects the whole value.
        if (i != st.current) it.value = 1;
        break;
      case kCheckBox:
        s.print_at_cursor(it.value != 0 ? "X" : " ", screen::kKeepAttribute);
        break;
      case kButton: {
        const bool is_default = ++buttons == st.action;
        if (is_default) default_button = &it;
        const int attr = is_default ? st.highlight_colour : st.normal_colour;
        s.paint_rect(it.row, it.column, it.row, it.column, attr);
        s.paint_rect(it.row, it.right + 1, it.row, it.right + 1, attr);
        break;
      }
      default:
        break;
    }
  }

  if (st.current > 0 && valid(items, st.current)) {
    const FormItem& it = items[size_t(st.current)];
    // On a button the cursor sits on the first label character. The text-field editor shows its
    // own cursor, so none is shown here for a text field.
    s.set_cursor(it.row, it.column + 1 + (it.kind == kButton ? 1 : 0));
    if (it.kind != kTextField) s.show_cursor();
  } else if (st.current < 0 && default_button != nullptr) {
    // The pressed button shows as pressed for a moment; the dialog then
    // removes the form.
    s.paint_rect(default_button->row, default_button->column, default_button->row,
                 default_button->right + 1, kPressedColour);
    s.pause_ticks(2);
  }
}

void form_key_step(screen::Screen& s, FormState& st, LabelTable& labels, ItemTable& items) {
  const int n = item_count(items);
  auto kind = [&](int i) { return valid(items, i) ? items[size_t(i)].kind : -1; };
  int k = st.pending_key;
  if (k == 0) {
    k = s.read_key();
    // A key is read only when none is pending; pending keys come from the field editors.
    if (kind(std::abs(st.current)) != kTextField) s.show_cursor();
  }
  if (k != 0 && n > 0) {
    const int f = std::abs(st.current);

    // An extended code up to FFh is looked up in the hot-key table. A hit moves the focus there
    // and toggles a check box (~ turns 0 into -1 and back). For a button, the key is turned into
    // Enter so the button is pressed.
    if (k < 0 && -k <= 0xFF && !labels.empty()) {
      const std::string& table = labels[0];
      for (size_t p = 1; p <= table.size() && int(p) <= n; ++p) {
        if (uint8_t(table[p - 1]) == -k) {
          st.current = int(p);
          st.refresh = 1;
          if (kind(st.current) == kCheckBox) items[p].value = ~items[p].value;
          if (kind(st.current) == kButton) k = kEnter;
          break;
        }
      }
    }
    if (k == kTab) st.current = next_item(items, st.current);
    if (k == kShiftTab) st.current = previous_item(items, st.current);
    if (k == kUp || k == kLeft) st.current = previous_item(items, st.current);
    if (k == kDown || k == kRight) st.current = next_item(items, st.current);
    if (k == kSpace) {
      if (kind(st.current) == kCheckBox) {
        items[size_t(st.current)].value = ~items[size_t(st.current)].value;
        st.refresh = 1;
      } else if (kind(st.current) == kButton) {
        k = kEnter;
      }
    }
    // Any change of focus asks for a refresh.
    if (st.current != f) st.refresh = 1;
    if (k == kEsc) {
      st.current = -st.current;
      st.action = -1;
      // Leaving with Esc presses no button: a refresh still asked for by
      // the dialog would make the focused button the action.
      st.refresh = 0;
    }
    if (k == kEnter) {
      st.refresh = 1;
      // A negative current on a button lets refresh_form take that button's ordinal as the action
      // and show it pressed.
      if (kind(st.current) == kButton) st.current = -st.current;
      else st.current = next_item(items, st.current);
    }
    // F1 and F10 are bound to the main form's help and make buttons; a
    // smaller form has no such items and ignores them.
    if (k == kF1 && n >= kF1Item) {
      st.refresh = 1;
      // The negative item number works like Enter on that button: the refresh makes its ordinal
      // the action.
      st.current = -kF1Item;
    }
    if (k == kF10 && n >= kF10Item) {
      st.refresh = 1;
      st.current = -kF10Item;
    }
  }
  if (st.refresh != 0) {
    refresh_form(s, st, items);
    st.refresh = 0;
  }
  // Clearing the pending key makes the next call read a fresh key.
  st.pending_key = 0;
}

}  // namespace forms
