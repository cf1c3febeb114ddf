#pragma once
// Colour-code markup: "~" + foreground + background in the text becomes the
// stored code 00h, value, value; "~~" stands for one literal "~".
#include <cstdint>

namespace builder {

inline constexpr uint8_t kColourMark = '~';
inline constexpr uint8_t kBaseColourHalf = 0x20;  // value of "$"

// Value of a colour character: "0"-"9" and "A"-"F" give 0..15, "$" gives 20h,
// anything else its own byte.
uint8_t colour_value(uint8_t c);

// Converts the codes of line[0..n) in place and returns the new length (each
// doubled "~" loses one byte). A code cut by the end of the line is
// converted as far as it reaches.
int convert_colour_codes(uint8_t* line, int n);

}  // namespace builder
