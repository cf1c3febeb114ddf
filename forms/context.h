#pragma once
// What every dialog of the builder shares: the screen it draws on, the
// window slots, the program-wide editing state, the help topic and the way
// help is shown.
#include <functional>
#include <string>

#include "forms/window.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "screen/screen.h"

namespace forms {

// The field editor's state, kept from one field to the next so that a field
// left for F1, F10 or an Alt key can be resumed where it was.
struct EditState {
  int position = 1;      // 1-based cursor position inside the field
  bool fresh = false;    // the value is shown selected; typing replaces it
  bool insert_mode = false;
  int bottom_line = 7;   // last scan line of the text cursor
};

// Shows help for a topic; returns 0 when it was shown, anything else when
// the help file could not be used.
using HelpHook = std::function<int(int topic)>;

inline constexpr const char* kHelpFile = "QUILLM.HLP";
inline constexpr int kErrorColour = 0x47;  // white on red
inline constexpr int kBoxRow = 8;          // where the builder's boxes open
inline constexpr int kPickerHelpTopic = 17;


struct Context {
  // scratch: at least kScratchBytes of the program's own memory, free while
  // a dialog runs, for what DOS calls read from there.
  Context(pc::Machine& m, screen::Screen& s, pc::FarPtr scratch)
      : machine(m), screen(s), windows(m, s), scratch(scratch) {}

  static constexpr int kScratchBytes = 512;

  pc::Machine& machine;
  screen::Screen& screen;
  Windows windows;
  EditState edit;
  pc::FarPtr scratch;
  int help_topic = 1;
  // A text named on the builder's command line whose path is longer than
  // its field: while the field holds the shortened name, the whole path is
  // the one meant.
  std::string long_input_shown;
  std::string long_input_path;
  // Unset: the help viewer on help_file.
  HelpHook show_help;
  std::string help_file = kHelpFile;
};

// Shows help for the current topic, or the builder's box for a help file
// it cannot use (at row 8).
void give_help(Context& c);

}  // namespace forms
