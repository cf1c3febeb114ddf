/*
 * Runs the help viewer from a command line over a drawn backdrop and turns the help status it
 * returns into an exit code.
 */
#include "help/qmhelp.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "help/state.h"
#include "help/viewer.h"
#include "pc/dos_api.h"
#include "pc/machine.h"
#include "screen/screen.h"

namespace help {

// The command tail gives a topic word and a file name, either of which may be missing; a topic
// word that is not a number becomes 0. The exit code is the status's low byte, so kBadTopicHeader
// (-4) exits as 252.
int HelpProgram::main(pc::Machine& m, const pc::Process& p) {
  std::istringstream tail(p.tail);
  std::string topic_word, file = help::kHelpFileName;
  tail >> topic_word >> file;
  const int topic = topic_word.empty() ? 16 : std::atoi(topic_word.c_str());

  screen::Screen s(m, pc::FarPtr(p.image_seg, 0));
  // Something like the builder's form to draw over, so that layering and
  // the restored screen show.
  s.fill_rect(1, 1, 25, 80, 0x17);
  s.draw_frame(2, 5, 23, 76, 1, 0x70);
  s.fill_rect(3, 6, 22, 75, 0x70);
  s.set_cursor(3, 8);
  s.print_at_cursor("QMHELP - help topic " + std::to_string(topic) + " of " + file + "; Esc closes it.", 0x70);
  s.set_cursor(6, 11);
  s.print_at_cursor("Name of Text File  [                                   ]", 0x70);
  s.set_cursor(6, 31);
  const int status = help::show_help(m, s, topic, file);
  if (status != help::kStatusOk) {
    s.set_cursor(8, 8);
    s.print_at_cursor("Cannot find the file " + file + " (help status " + std::to_string(status) + ")", 0x4F);
  }
  return status & 0xFF;
}

}  // namespace help
