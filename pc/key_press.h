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

// The US keyboard's character keys: each one's scan code with its unshifted
// and shifted character.
struct KeyCap {
  uint8_t scan;
  char plain, shifted;
};
// clang-format off
inline constexpr KeyCap kKeyCaps[] = {
  {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},
  {0x06, '5', '%'}, {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'},
  {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'}, {0x0D, '=', '+'},
  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'},
  {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
  {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'},
  {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'},
  {0x22, 'g', 'G'}, {0x23, 'h', 'H'}, {0x24, 'j', 'J'}, {0x25, 'k', 'K'},
  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
  {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
  {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'},
  {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};
// clang-format on

// The unshifted character of the key with this scan code; 0 for none.
constexpr char key_cap_character(uint8_t scan) {
  for (const KeyCap& k : kKeyCaps)
    if (k.scan == scan) return k.plain;
  return 0;
}

}  // namespace pc
