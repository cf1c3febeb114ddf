#pragma once
// What a utility's pop-up works with for one activation: the machine, the
// utility's kernel, the screen through the utility's own video state, and
// the utility's data words. Nothing lives here from one pop-up to the next:
// that lies in the utility's memory, which may be swapped out in between.
#include <cstdint>

#include "pc/machine.h"
#include "resident/kernel.h"
#include "screen/screen.h"

namespace resident {

class PopUp {
 public:
  // seg: the utility's image; screen_state: where in it the video state is.
  PopUp(pc::Machine& mm, uint16_t seg, uint16_t screen_state)
      : m(mm), k(mm, seg), s(mm, pc::FarPtr(seg, screen_state)), seg_(seg) {}

  pc::Machine& m;
  Kernel k;
  screen::Screen s;

  uint16_t data(uint16_t off) const { return m.mem.read16(pc::FarPtr(seg_, off)); }
  void set_data(uint16_t off, uint16_t v) { m.mem.write16(pc::FarPtr(seg_, off), v); }
  uint16_t segment() const { return seg_; }

  // A key from the BIOS, polled: a character, or minus the scan code.
  int read_key();

 private:
  uint16_t seg_;
};

}  // namespace resident
