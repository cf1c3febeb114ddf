#pragma once
// TYPE FILE: writes the file to standard output and ends.
#include "pc/program.h"

namespace progs {

class Type : public pc::Program {
 public:
  const char* name() const override { return "TYPE"; }
  uint32_t image_bytes() const override { return 8 * 1024; }
  int main(pc::Machine& m, const pc::Process& p) override;
};

}  // namespace progs
