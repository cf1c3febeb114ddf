#pragma once
// The builder's modal message box: a shadowed window, centred across the
// screen with its top at the cursor's row, holding lines of text and a row
// of buttons below a separator.
#include <string>

#include "forms/context.h"

namespace forms {

inline constexpr int kMaxBoxLines = 10;
inline constexpr int kMaxBoxButtons = 5;

// text: lines separated by "|" (at most 10 are shown). buttons: labels
// separated by "|", each led by its hot character (at most 5); empty means
// one " OK" button. Returns the ordinal of the pressed button, or -1 for
// Esc. The screen under the box is given back.
int message_box(Context& c, const std::string& title, const std::string& text,
                const std::string& buttons, bool beep, int colour);

}  // namespace forms
