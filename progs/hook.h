#pragma once
// HOOK NN: hooks interrupt NN (hexadecimal) with a handler that passes
// every call on, prints "hooked NN" and stays resident; a program later in
// the chain than a resident utility, for removal tests.
#include "pc/program.h"

namespace progs {

class Hook : public pc::Program {
 public:
  const char* name() const override { return "HOOK"; }
  uint32_t image_bytes() const override { return 1024; }
  int main(pc::Machine& m, const pc::Process& p) override;
};

}  // namespace progs
