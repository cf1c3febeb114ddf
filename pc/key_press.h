#pragma once
// A key press as the keyboard hardware and BIOS see it.
#include <cstdint>

namespace pc {

// Shift-state bits of the BIOS keyboard flags byte at 0040:0017.
enum ShiftBits : uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
  kAlt = 0x08,
};

// scan: the key's make code; ch: the character the BIOS stores with it (0 for
// extended keys such as F1 or Alt+letter); shift: the ShiftBits held with it.
struct KeyPress {
  uint8_t scan = 0;
  uint8_t ch = 0;
  uint8_t shift = 0;
  bool operator==(const KeyPress&) const = default;
};

}  // namespace pc
