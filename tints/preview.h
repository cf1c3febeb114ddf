#pragma once
// The colour preview: the screen's own text shown in the colours its colour
// codes select.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"
#include "tints/pop_up.h"

namespace tints {

// Row r (1 to 24) from its text: colours from the codes, starting in base;
// the characters written with the codes taken out.
void render_preview_row(screen::Screen& s, int row, std::string_view text, uint8_t base);

// Shows rows 1 to 24 until Esc; F and B step the preview base colour.
// Restores the screen and the cursor before it returns.
void preview(ColourPopUp& session, const std::vector<std::string>& rows);

}  // namespace tints
