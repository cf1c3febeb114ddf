#pragma once
// Small programs that ship on the simulated PC: the command processor
// COMMAND, and for scenarios, tests and demonstrations TYPE, KEYECHO,
// DOSWAIT, MEMFILL and HOOK.
#include "pc/dos.h"

namespace progs {

// Makes them known to DOS's EXEC by name.
void install(pc::Dos& dos);

}  // namespace progs
