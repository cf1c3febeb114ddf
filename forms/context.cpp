#include "forms/context.h"

#include "forms/message_box.h"

namespace forms {

int no_help(int) { return -1; }

void give_help(Context& c) {
  const int status = c.show_help ? c.show_help(c.help_topic) : no_help(c.help_topic);
  if (status == 0) return;
  c.screen.set_cursor(screen::CursorArgs{.row = kBoxRow});
  message_box(c, "", "Cannot find the file||" + c.help_file, "", true, kErrorColour);
}

}  // namespace forms
