#pragma once
// The viewer's small dialogs: a line editor and questions on the bottom
// row, framed windows over the text (the key help, the bookmark list), and
// the start-up menu. Each leaves the screen for the view to redraw.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "viewer/record.h"
#include "screen/keys.h"

namespace viewer {

namespace key = screen::key;

// Waits for a key press; never 0.
int wait_key(screen::Screen& s);

// Edits value after label on the given row; the key that ended the edit
// comes back: Enter, Esc or one of extra. Only printable characters are
// taken, at most max_chars of them; digits_only takes digits alone.
int edit_line(screen::Screen& s, int row, uint8_t attr, const std::string& label,
              std::string& value, size_t max_chars, bool digits_only = false,
              std::initializer_list<int> extra = {});

// Shows the question on the row and returns the next key.
int ask_key(screen::Screen& s, int row, uint8_t attr, const std::string& question);

// A framed window centred on a screen of the given rows, with the lines
// inside; lines are cut at the window's width.
void show_window(screen::Screen& s, int screen_rows, const std::string& title,
                 const std::vector<std::string>& lines, uint8_t attr);

// The start-up menu: the document's names on the menu background. Returns
// the key that left it: Enter (read), Esc (exit), F1, or 'T' (stay
// resident), which is offered only when the document allows it and
// resident is true. resized, asked while no key waits, tells of a new
// screen size: the menu is drawn again.
int show_menu(screen::Screen& s, const Options& options, uint8_t text_attr, bool resident,
              const std::function<bool()>& resized = nullptr);

// One line per bookmark slot for the bookmark window.
std::vector<std::string> bookmark_lines(const Bookmarks& marks);

}  // namespace viewer
