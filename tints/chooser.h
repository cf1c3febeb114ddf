#pragma once
// The colour chooser: a palette of the 128 colours over the screen, the
// cursor on the selected one.
#include "tints/pop_up.h"

namespace tints {

// Draws the chooser and lets the arrows move over the palette; returns the
// key that ended it (Enter, Esc, F, f, B, b or F10). Whatever the key, the
// palette cell under the cursor becomes the selected colour.
int choose_colour(ColourPopUp& session);

}  // namespace tints
