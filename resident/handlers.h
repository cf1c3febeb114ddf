#pragma once
// The resident kernel's interrupt handlers: keyboard (hot key), timer and
// DOS idle (activation), the pass-through hooks that count busy BIOS and
// disk calls, and the request interrupt. They run at interrupt level and
// keep all they know in the kernel data.
#include <cstdint>

#include "pc/machine.h"

namespace resident {

// Places the handlers and the pop-up entry in the kernel's code area of the
// copy at data segment seg. Their previous-vector slots start unhooked.
void place_handlers(pc::Machine& m, uint16_t seg);

// Index of a hooked interrupt in the kernel's handler table.
int handler_index(uint8_t vector);

}  // namespace resident
