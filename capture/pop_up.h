#pragma once
// The capture pop-up: a coloured box over the screen, moved and resized
// with the cursor keys, a title bar on row 25, the help panel, and the save
// (capture/save.h). Everything it keeps between activations lies in the
// utility's memory; a Session lives for one pop-up.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "resident/kernel.h"
#include "resident/pop_up.h"
#include "screen/screen.h"

namespace capture {

inline constexpr int kTitleRow = 25;
inline constexpr uint8_t kTitleAttr = 0x70;
inline constexpr const char* kTitle =
    "    QMCAPTUR      \xB3 Position box and Press Return.    F1-Help    ESC-Exit   ";

struct Box {
  int top = 5, left = 10, height = 15, width = 60;
  int bottom() const { return top + height - 1; }
  int right() const { return left + width - 1; }
};

// Limits of the box: row 25 stays the title bar's.
inline constexpr int kMaxBottom = 24;
inline constexpr int kMinWidth = 32;

class CapturePopUp : public resident::PopUp {
 public:
  CapturePopUp(pc::Machine& m, uint16_t seg);

  Box box;

  // Row 25 in 70h with text, padded to 79 characters.
  void title_bar(std::string_view text);
  uint8_t box_colour() const;
  void draw_box();
  void restore_screen();
  // Restores the screen and the cursor, gives back the traps and leaves.
  [[noreturn]] void end();

  void run();

 private:
  void help_panel();
};

// The routine the kernel enters on the hot key.
void pop_up(pc::Machine& m, uint16_t seg);

}  // namespace capture
