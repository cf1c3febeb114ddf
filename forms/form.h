#pragma once
// The form engine: items (text fields, check boxes, buttons) drawn inside
// a window, the focus, check marks, the default button and hot keys. The
// dialog owns the loop: it edits the focused text field itself and calls
// form_key_step until the form has been left.
#include <string>
#include <vector>

#include "screen/screen.h"

namespace forms {

enum ItemKind : int { kTextField = 0, kCheckBox = 2, kButton = 3 };

struct FormItem {
  int kind = kTextField;
  // Check box: 0 clear, nonzero marked. Button: its ordinal among the
  // buttons (set by draw_form). Text field: entry mode, 1 fresh, 2 resume.
  int value = 0;
  int row = 0, column = 0;
  // The active area: a text field's row, first column inside its brackets
  // and closing bracket column; set by draw_form for the other kinds.
  int top = 0, left = 0, bottom = 0, right = 0;
};

// Entry 0 of each table is not an item: in the label table it holds the
// hot-key table (one scan code per item, 0 for none), built by draw_form
// when empty.
using ItemTable = std::vector<FormItem>;
using LabelTable = std::vector<std::string>;

struct FormState {
  int pending_key = 0;  // key for form_key_step; 0 = read one
  // The focused item; negative once the form has been left (its absolute
  // value is the item that ended it).
  int current = 0;
  int action = 0;  // ordinal of the default button; -1 after Esc
  int refresh = 0;
  int normal_colour = 0;  // 0 becomes 70h
  int highlight_colour = 0;
};

// The items F1 and F10 press in a form that has them (the main form's
// "F1-Help" and "F10-Make EXE").
inline constexpr int kF1Item = 17;
inline constexpr int kF10Item = 15;

int reverse_colour(int attribute);
// The scan code that Alt plus the character gives, 0 when it has none.
int alt_scan_code(char hot);

void draw_form(screen::Screen& s, FormState& st, LabelTable& labels, ItemTable& items);
void refresh_form(screen::Screen& s, FormState& st, ItemTable& items);
void form_key_step(screen::Screen& s, FormState& st, LabelTable& labels, ItemTable& items);

// Number of items in the table (entry 0 not counted).
inline int item_count(const ItemTable& items) { return items.empty() ? 0 : int(items.size()) - 1; }

}  // namespace forms
