#pragma once
// DOS's file name parsing into a file control block (INT 21h function 29h),
// which command processors use to fill a new program's two default FCBs.
#include <cstdint>

#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

// Parsing control bits (AL on entry).
enum FcbParse : uint8_t {
  kSkipLeadingSeparators = 0x01,
  kKeepDrive = 0x02,
  kKeepName = 0x04,
  kKeepExtension = 0x08,
};

// DS:SI text, ES:DI the FCB (drive byte, 8-byte name, 3-byte extension),
// AL control bits. Returns with DS:SI after the parsed name and AL 0 (no
// wildcards), 1 (wildcards) or FFh (invalid drive).
void parse_fcb_name(Memory& mem, Regs& r);

}  // namespace pc
