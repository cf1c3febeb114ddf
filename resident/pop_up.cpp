/*
 * Reads one pop-up key through the machine's polled BIOS reader.
 */
#include "resident/pop_up.h"

#include "resident/utility.h"

namespace resident {

int PopUp::read_key() { return read_pop_up_key(m); }

}  // namespace resident
