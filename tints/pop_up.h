#pragma once
// The colour pop-up: the chooser, the preview on F10, and the chosen code
// typed into the interrupted program through the BIOS keyboard buffer.
// Everything it keeps between pop-ups lies in the utility's memory; a
// Session lives for one pop-up.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "resident/kernel.h"
#include "resident/pop_up.h"
#include "screen/screen.h"
#include "screen/keys.h"

namespace tints {

using namespace screen::key;

class ColourPopUp : public resident::PopUp {
 public:
  ColourPopUp(pc::Machine& m, uint16_t seg);

  // The screen and the cursor as they were when the pop-up began.
  void restore();

  void run();
};

// Replaces what waits in the BIOS keyboard buffer with the keys of text
// (at most 15): a byte is a character key; a zero byte and the byte after
// it an extended key of that scan code.
void type_into_keyboard_buffer(pc::Machine& m, std::string_view text);

// The colour code a chooser key types for a selected colour; empty for
// F10 and Esc.
std::string code_for_key(int key, uint16_t selected);

// The routine the kernel enters on the hot key.
void pop_up(pc::Machine& m, uint16_t seg);

}  // namespace tints
