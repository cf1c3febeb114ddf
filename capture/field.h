#pragma once
// The answer field of the capture prompts: text edited in place on one
// screen row, in overwrite mode at first, Insert toggling insert mode.
#include <string>

#include "screen/screen.h"

namespace capture {

class CapturePopUp;

struct FieldResult {
  std::string text;  // as wide as the field
  int key = 0;       // the key that ended the editing: Return or ESC
};

// Edits text (padded or cut to width) at row, column in attribute attr.
// The caller shows and hides the cursor.
FieldResult edit_field(CapturePopUp& session, int row, int column, int width, std::string text, int attr);

}  // namespace capture
