#pragma once
// QMHELP: opens the help viewer on its own, over a stand-in for the
// builder's screen, so that scripts and a terminal can try it without the
// form: QMHELP [TOPIC [FILE]] (topic 16, QUILLM.HLP unless told). The exit
// code is the help status's low byte: 0 after Esc, 255 not a help file, 254
// a bad starting topic, 252 a bad topic header, else the file error number.
#include "pc/program.h"

namespace help {

class HelpProgram : public pc::Program {
 public:
  const char* name() const override { return "QMHELP"; }
  uint32_t image_bytes() const override { return 4096; }
  int main(pc::Machine& m, const pc::Process& p) override;
};

}  // namespace help
