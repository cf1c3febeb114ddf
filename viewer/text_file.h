#pragma once
// Telling a text from anything else, for a text shown without a document
// program around it.
#include <cstdint>
#include <vector>

namespace viewer {

// A text has no zero byte: every binary file the reader may be handed
// (images, archives, programs) has them, and no text editor writes one.
// A text that is valid UTF-8 with characters beyond ASCII is a Linux text,
// turned into code page 437 here (a character that has no glyph there
// becomes "?"; a byte order mark is dropped); any other is taken as code
// page 437 already, as DOS wrote it. False, bytes untouched: not a text.
bool text_to_cp437(std::vector<uint8_t>& bytes);

// Lines end in CR LF for the page maker; a Linux text's lone LF gets its CR.
void to_dos_line_ends(std::vector<uint8_t>& bytes);

}  // namespace viewer
