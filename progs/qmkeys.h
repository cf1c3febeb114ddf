#pragma once
// QMKEYS: a small diagnostic program that shows, for every key it reads, the
// key code the programs see and whether Alt and Shift were held. It lets a
// user check what this terminal's keys become, and scripts check the
// keyboard and screen paths end to end.
#include "pc/program.h"

namespace progs {

class KeysProgram : public pc::Program {
 public:
  const char* name() const override { return "QMKEYS"; }
  uint32_t image_bytes() const override { return 4096; }
  int main(pc::Machine& m, const pc::Process& p) override;
};

}  // namespace progs
