#pragma once
// Saving the box: the name, replace and colour prompts, then the box's text
// written to a file, with colour codes if asked. Ends the pop-up.
#include <string>
#include <vector>

#include "capture/pop_up.h"

namespace capture {

inline constexpr const char* kAskName = " Enter name for text file:";
inline constexpr const char* kAskReplace = " File already Exists. Replace (Y/N) ";
inline constexpr const char* kAskColour = " Add codes for color? (Y/N) ";
inline constexpr const char* kEndOfLineCode = "~$$";

// One saved line from the cells of a box row (character low byte,
// attribute high byte): a code wherever the attribute changes and "~$$" at
// the end when codes are wanted, a "~" of the screen then doubled.
std::string coded_line(const std::vector<uint16_t>& cells, bool codes);

[[noreturn]] void save(CapturePopUp& session, const Box& box);

}  // namespace capture
