#pragma once
// The field editor: a text value typed in place inside a form's bracketed
// input area, and a number edited with a range check. The key that ends the
// editing goes back to the form engine, so the same key also moves the
// focus or leaves the form.
#include <string>

#include "forms/context.h"
#include "forms/form.h"

namespace forms {

// Entry modes of a text field (its item value).
inline constexpr int kEnterAfresh = 1;
inline constexpr int kResume = 2;

// Edits text in the field of `width` cells that starts at the cursor.
// entry_mode: 1 enters the field afresh (whole value selected), 2 resumes
// where the editor was left by F1, F10 or an Alt key. ending_key receives
// the key that ended the editing. On return text is the field's value
// without trailing blanks and the cursor is hidden.
void edit_field(Context& c, std::string& text, int width, bool digits_only, int& entry_mode,
                int& ending_key, int colour);

// Edits a number at (row, column) (negative: the cursor's row or column);
// returns only with the value in minimum .. maximum, after an error box for
// every number out of range. The ending key is left in the form state.
void edit_number(Context& c, int row, int column, int& value, int width, int maximum, int minimum,
                 int colour, int& entry_mode, FormState& state);

// "64", "-5": no leading blank.
std::string number_text(int n);

// Switches insert mode and the cursor shape that shows it: a thin
// underline when inserting, a half block when overwriting.
void toggle_insert_mode(Context& c);

}  // namespace forms
