#pragma once
// Pop-up windows: a filled rectangle with a frame, a centred title, an
// optional drop shadow and separator line. Opening one saves the screen it
// covers (in the program's own memory); closing it puts the screen back.
#include <array>
#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "screen/screen.h"

namespace forms {

struct WindowRecord {
  int top = 0;
  int left = 0;
  int width = 0;   // the footprint spans columns left .. left + width
  int height = 0;  // and rows top .. top + height
  int frame = 0;   // |frame| = frame style (0 none); negative: drop shadow
  int frame_colour = 0;  // 0: the fill colour's absolute value
  int fill_colour = 0;   // |fill| = interior attribute; negative: save nothing
  int separator = 0;     // nonzero: a separator line above the button row
  std::string title;     // trailing blanks do not count
};

// The frame rectangle's bottom row and right column.
int frame_bottom(const WindowRecord& w);
int frame_right(const WindowRecord& w);

class Windows {
 public:
  static constexpr int kSlots = 10;
  static constexpr int kSavingSlots = 3;

  Windows(pc::Machine& m, screen::Screen& s) : m_(m), s_(s) {}

  // Returns the handle (slot 1-10), or 0 when all slots are taken; the
  // window is drawn either way.
  int open_window(WindowRecord& w);
  void draw_window(WindowRecord& w);
  // A handle not in use changes nothing.
  void close_window(int handle);
  bool in_use(int handle) const;

 private:
  struct Slot {
    bool used = false;
    WindowRecord record;
    uint16_t buffer = 0;  // DOS memory block holding the saved footprint
  };

  pc::Machine& m_;
  screen::Screen& s_;
  std::array<Slot, kSlots + 1> slots_{};  // slot 0 is not a handle
};

}  // namespace forms
