#pragma once
// The builder's hypertext help: shows a topic of the help file in its own
// framed window over the screen, with links, scrolling and a history, until
// Esc puts the screen and the cursor back exactly as they were.
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "screen/screen.h"

namespace help {

// Runs the help viewer on the help file (looked for in the current
// directory, then on the data-file search path) starting at topic. Returns
// the help status: 0 when the user closed the help with Esc, otherwise the
// failure (every failure deserves the same "Cannot find the file" box).
// Needs a running program (for DOS's file handles and memory); working
// storage comes from DOS and is given back before the return.
int show_help(pc::Machine& m, screen::Screen& s, int topic,
              std::string_view file_name = "QUILLM.HLP");

// The text of the message box the builder shows for any failure ("|"
// separates its lines).
inline std::string failure_text(std::string_view file_name = "QUILLM.HLP") {
  return "Cannot find the file||" + std::string(file_name);
}

// Writes one decoded line at the cursor in width columns, starting in the
// attribute: each colour escape (00h, attribute) changes the colour of the
// rest of the row. The line is cut at the width; the cursor stays.
void render_help_line(screen::Screen& s, std::string_view text, int width, int attribute);

}  // namespace help
