#include "progs/hook.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/dos_api.h"
#include "pc/machine.h"

namespace progs {

namespace {
// In the image: the previous vector, then the handler's code.
constexpr uint16_t kPrevious = 0;
constexpr uint16_t kHandler = 16;
}  // namespace

int Hook::main(pc::Machine& m, const pc::Process& p) {
  std::string arg = p.tail;
  arg.erase(0, arg.find_first_not_of(' '));
  arg.erase(arg.find_last_not_of(' ') + 1);
  char* end = nullptr;
  const long n = std::strtol(arg.c_str(), &end, 16);
  if (arg.empty() || arg.size() > 2 || *end != 0 || n < 0 || n > 0xFF) {
    pc::dos::print(m, "usage: HOOK NN (interrupt number, hexadecimal)\r\n");
    return 1;
  }
  const uint8_t vector = uint8_t(n);
  const uint16_t seg = p.image_seg;
  m.mem.write_far(pc::FarPtr(seg, kPrevious), pc::dos::get_vector(m, vector));
  m.place_routine(pc::FarPtr(seg, kHandler), "HOOK handler", [seg](pc::Machine& mm, pc::Regs& r) {
    // What it passes on to is read from its own memory, like real code.
    const pc::FarPtr prev = mm.mem.read_far(pc::FarPtr(seg, kPrevious));
    if (prev != pc::FarPtr()) mm.call_far(prev, r);
  });
  pc::dos::set_vector(m, vector, pc::FarPtr(seg, kHandler));
  char msg[16];
  std::snprintf(msg, sizeof msg, "hooked %02X\r\n", vector);
  pc::dos::print(m, msg);
  pc::dos::stay_resident(m, 0, uint16_t((256 + p.image_bytes + 15) / 16));
}

}  // namespace progs
