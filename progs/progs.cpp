/*
 * Registers each shipped program's name with DOS together with a factory; each call of a factory
 * makes a new program object. KEYECHO and DOSWAIT are one class read through different key
 * sources.
 */
#include "progs/progs.h"

#include <memory>

#include "progs/command.h"
#include "progs/hook.h"
#include "progs/key_echo.h"
#include "progs/type.h"

namespace progs {

void install(pc::Dos& dos) {
  dos.add_program("COMMAND", [] { return std::make_unique<CommandProgram>(); });
  dos.add_program("TYPE", [] { return std::make_unique<Type>(); });
  dos.add_program("KEYECHO", [] { return std::make_unique<KeyEcho>(KeySource::bios); });
  dos.add_program("DOSWAIT", [] { return std::make_unique<KeyEcho>(KeySource::dos); });
  dos.add_program("MEMFILL", [] { return std::make_unique<MemFill>(); });
  dos.add_program("HOOK", [] { return std::make_unique<Hook>(); });
}

}  // namespace progs
