#pragma once
// The "Colors" window: all 128 combinations of 16 foreground and 8
// background colours, chosen with the arrow keys.
#include "forms/context.h"

namespace forms {

// Returns -1 when a colour was chosen (Enter or Tab; colour then holds it),
// 0 for Esc (colour unchanged). F1 shows help for the current help topic.
int pick_colour(Context& c, int& colour);

}  // namespace forms
