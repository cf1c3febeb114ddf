#pragma once
// KEYECHO, DOSWAIT and MEMFILL: foreground programs that echo typed keys
// and, at Ctrl+Z, log every key they received to KEYECHO.LOG.
#include <cstdint>

#include "pc/program.h"

namespace progs {

// How the echoing programs read a key.
enum class KeySource { bios, dos };

class KeyEcho : public pc::Program {
 public:
  explicit KeyEcho(KeySource source) : source_(source) {}
  const char* name() const override { return source_ == KeySource::bios ? "KEYECHO" : "DOSWAIT"; }
  uint32_t image_bytes() const override { return 16 * 1024; }
  int main(pc::Machine& m, const pc::Process& p) override;

 private:
  KeySource source_;
};

// Allocates PARAS paragraphs (decimal), fills them with a pattern made from
// their addresses, echoes keys as KEYECHO does and at Ctrl+Z checks the
// pattern.
class MemFill : public pc::Program {
 public:
  const char* name() const override { return "MEMFILL"; }
  uint32_t image_bytes() const override { return 16 * 1024; }
  int main(pc::Machine& m, const pc::Process& p) override;
};

// The echo loop shared by the three: keys are kept in the program's own
// memory from image offset 0; returns the DOS error of writing the log.
uint16_t echo_keys(pc::Machine& m, const pc::Process& p, KeySource source);

// The byte MEMFILL stores at a linear address.
uint8_t fill_pattern(uint32_t linear);

}  // namespace progs
