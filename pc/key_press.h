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

// scan: the scan code the BIOS stores with the key (the key's make code, or
// for some extended keys a code of 80h and above that only the BIOS makes,
// such as 80h for Alt+9); ch: the character the BIOS stores with it (0 for
// extended keys such as F1 or Alt+letter); shift: the ShiftBits held with it.
struct KeyPress {
  uint8_t scan = 0;
  uint8_t ch = 0;
  uint8_t shift = 0;
  bool operator==(const KeyPress&) const = default;
};

// The make code the keyboard sends on port 60h for a key the BIOS stores
// with scan code `scan`: the BIOS's own codes (54h and above) name keys
// that have a make code of their own; bit 7 of port 60h means a release,
// so a code of 80h and above must never reach the port as it is.
constexpr uint8_t make_code(uint8_t scan) {
  if (scan < 0x54) return scan;
  if (scan <= 0x71) return uint8_t(0x3B + (scan - 0x54) % 10);  // Shift, Ctrl, Alt+F1 .. F10
  if (scan >= 0x78 && scan <= 0x83) return uint8_t(scan - 0x76);  // Alt+1 .. Alt+=
  switch (scan) {
    case 0x72: return 0x37;  // Ctrl+PrtSc
    case 0x73: return 0x4B;  // Ctrl+Left
    case 0x74: return 0x4D;  // Ctrl+Right
    case 0x75: return 0x4F;  // Ctrl+End
    case 0x76: return 0x51;  // Ctrl+PgDn
    case 0x77: return 0x47;  // Ctrl+Home
    case 0x84: return 0x49;  // Ctrl+PgUp
    case 0x85: case 0x87: case 0x89: case 0x8B: return 0x57;  // F11
    case 0x86: case 0x88: case 0x8A: case 0x8C: return 0x58;  // F12
    case 0x8D: case 0x98: return 0x48;  // Up
    case 0x8E: return 0x4A;  // keypad -
    case 0x8F: return 0x4C;  // keypad 5
    case 0x90: return 0x4E;  // keypad +
    case 0x91: case 0xA0: return 0x50;  // Down
    case 0x92: case 0xA2: return 0x52;  // Ins
    case 0x93: case 0xA3: return 0x53;  // Del
    case 0x94: case 0xA5: return 0x0F;  // Tab
    case 0x95: case 0xA4: return 0x35;  // keypad /
    case 0x96: return 0x37;  // keypad *
    case 0x97: return 0x47;  // Home
    case 0x99: return 0x49;  // PgUp
    case 0x9B: return 0x4B;  // Left
    case 0x9D: return 0x4D;  // Right
    case 0x9F: return 0x4F;  // End
    case 0xA1: return 0x51;  // PgDn
    case 0xA6: return 0x1C;  // keypad Enter
    default: return uint8_t(scan & 0x7F);
  }
}

}  // namespace pc
