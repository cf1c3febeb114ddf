#pragma once
// Small programs that ship with qmdos for scenarios, tests and
// demonstrations: TYPE, KEYECHO, DOSWAIT, MEMFILL and HOOK.
#include "pc/dos.h"

namespace progs {

// Makes them known to DOS's EXEC by name.
void install(pc::Dos& dos);

}  // namespace progs
