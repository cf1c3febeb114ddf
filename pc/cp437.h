#pragma once
// Code page 437, the PC's character set, to and from Unicode.
#include <cstdint>
#include <string_view>

namespace pc {

// The glyph a PC shows for a byte: 00h as a blank, 01h-1Fh and 7Fh as the
// graphic symbols of the video ROM rather than control characters.
char32_t cp437_to_unicode(uint8_t byte);

// The same glyph as UTF-8 (one to three bytes), ready to send to a terminal.
std::string_view cp437_to_utf8(uint8_t byte);

// The byte whose glyph is the code point, or '?' when code page 437 has none.
// A few look-alikes (heavy and rounded box lines, Greek letters with a
// near twin in the set) map to their nearest glyph so that a Linux program's
// screen keeps its shape.
uint8_t unicode_to_cp437(char32_t code_point);

}  // namespace pc
