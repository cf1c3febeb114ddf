/*
 * Shows help through the context's hook when one is set, otherwise through the help viewer on
 * help_file, and opens an error box naming that file when the status is nonzero.
 */
#include "forms/context.h"

#include "forms/message_box.h"
#include "help/viewer.h"

namespace forms {

void give_help(Context& c) {
  const int status =
      c.show_help ? c.show_help(c.help_topic) : help::show_help(c.machine, c.screen, c.help_topic, c.help_file);
  if (status == 0) return;
  c.screen.set_cursor(screen::CursorArgs{.row = kBoxRow});
  message_box(c, "", "Cannot find the file||" + c.help_file, "", true, kErrorColour);
}

}  // namespace forms
