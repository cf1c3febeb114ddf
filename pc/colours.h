#pragma once
// The PC's sixteen colours: how a VGA shows them, and their numbering next
// to a terminal's.
#include <array>
#include <cstdint>

namespace pc {

struct Rgb {
  uint8_t r, g, b;
};

// In the PC's numbering: blue 1, green 2, red 4, bright 8.
inline constexpr std::array<Rgb, 16> kPalette = {{{0x00, 0x00, 0x00},
                                                  {0x00, 0x00, 0xAA},
                                                  {0x00, 0xAA, 0x00},
                                                  {0x00, 0xAA, 0xAA},
                                                  {0xAA, 0x00, 0x00},
                                                  {0xAA, 0x00, 0xAA},
                                                  {0xAA, 0x55, 0x00},
                                                  {0xAA, 0xAA, 0xAA},
                                                  {0x55, 0x55, 0x55},
                                                  {0x55, 0x55, 0xFF},
                                                  {0x55, 0xFF, 0x55},
                                                  {0x55, 0xFF, 0xFF},
                                                  {0xFF, 0x55, 0x55},
                                                  {0xFF, 0x55, 0xFF},
                                                  {0xFF, 0xFF, 0x55},
                                                  {0xFF, 0xFF, 0xFF}}};

// The PC numbers a colour's bits blue, green, red from bit 0; ANSI and SGR
// red, green, blue. The same swap goes either way.
constexpr int swap_red_blue(int colour) { return (colour & 0x0A) | ((colour & 1) << 2) | ((colour >> 2) & 1); }

}  // namespace pc
