#include "forms/manual.h"

#include <algorithm>
#include <cstddef>

#include "pc/dos.h"
#include "pc/dos_api.h"
#include "pc/machine.h"
#include "pc/dos_fcb.h"
#include "pc/layout.h"
#include "pc/regs.h"

namespace forms {

namespace {

// Where the pieces go in the context's scratch area.
constexpr uint16_t kPathAt = 0;      // ASCIIZ, at most 127 characters
constexpr uint16_t kTailAt = 128;    // length byte, text, CR
constexpr uint16_t kBlockAt = 260;   // EXEC parameter block, 14 bytes
constexpr uint16_t kFcb1At = 280;    // two FCBs of 37 bytes
constexpr uint16_t kFcb2At = 320;
constexpr size_t kMaxPath = 127;
static_assert(kFcb2At + 37 <= Context::kScratchBytes);

}  // namespace

// The product manual is the installation's: a MANUAL.EXE in the current
// directory may be anybody's (the user's own document of that name, or a
// planted program), so the command names the installed one by its path.
// Without data directories (a bare machine) the command stays as it is.
bool manual_command(pc::Machine& m, std::string& command) {
  const auto& dirs = m.dos().data_directories();
  if (dirs.empty()) return true;
  const std::string args = command.substr(command.find(' '));
  for (const std::string& dir : dirs) {
    for (const char* name : {"MANUAL.EXE", "MANUAL.COM"}) {
      const char last = dir.empty() ? '/' : dir.back();
      const std::string file = dir + (last == '/' || last == '\\' ? "" : "/") + name;
      if (file.size() + args.size() + 4 > 126) continue;
      if (pc::dos::find_first(m, file, 0) == 0) {
        // A "/" would start the command's switches.
        command = file + args;
        std::replace(command.begin(), command.begin() + std::ptrdiff_t(file.size()), '/', '\\');
        return true;
      }
    }
  }
  return false;
}

std::string manual_tail(const std::string& command) {
  std::string tail;
  tail.push_back(char(command.size() + 4));
  tail += " /C " + command + "\r";
  return tail;
}

int run_manual(Context& c) {
  pc::Machine& m = c.machine;
  const std::string comspec = pc::dos::getenv(m, "COMSPEC");
  if (comspec.empty() || comspec.size() > kMaxPath) return -1;
  const pc::FarPtr base = c.scratch;
  const pc::FarPtr path = base + kPathAt, tail = base + kTailAt, block = base + kBlockAt;
  const pc::FarPtr fcb1 = base + kFcb1At, fcb2 = base + kFcb2At;

  std::string command = kManualCommand;
  if (!manual_command(m, command)) return -1;
  m.mem.write_asciiz(path, comspec);
  const std::string t = manual_tail(command);
  m.mem.write_block(tail, t.data(), t.size());
  m.mem.fill(fcb1.linear(), 0, 37);
  m.mem.fill(fcb2.linear(), 0, 37);

  // The default FCBs of the new program: the first two names of the tail.
  pc::Regs r;
  r.ax = 0x2900 | pc::kSkipLeadingSeparators;
  r.ds = tail.seg;
  r.si = uint16_t(tail.off + 1);
  r.es = fcb1.seg;
  r.di = fcb1.off;
  m.interrupt(0x21, r);
  r.ax = 0x2900 | pc::kSkipLeadingSeparators;
  r.es = fcb2.seg;
  r.di = fcb2.off;
  m.interrupt(0x21, r);

  const uint16_t env = m.mem.read16(pc::FarPtr(pc::dos::get_psp(m), pc::layout::psp::kEnvSeg));
  m.mem.write16(block, env);
  m.mem.write_far(block + 2, tail);
  m.mem.write_far(block + 6, fcb1);
  m.mem.write_far(block + 10, fcb2);

  pc::Regs x;
  x.ax = 0x4B00;
  x.ds = path.seg;
  x.dx = path.off;
  x.es = block.seg;
  x.bx = block.off;
  m.interrupt(0x21, x);
  return x.carry() ? x.ax : 0;
}

}  // namespace forms
