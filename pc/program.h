#pragma once
// A program of the system: C++ code run by DOS EXEC with a PSP, an
// environment and a command tail in simulated memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pc {

class Machine;

struct Process {
  uint16_t psp = 0;         // segment of the program segment prefix
  uint16_t image_seg = 0;   // the program image follows the PSP
  uint32_t image_bytes = 0;
  std::string tail;         // the command tail as DOS passed it (no CR)
};

class Program {
 public:
  virtual ~Program() = default;
  // The 8-character base name DOS finds it by, e.g. "QMBUILD".
  virtual const char* name() const = 0;
  // Memory the program asks for, beyond its PSP.
  virtual uint32_t image_bytes() const { return 64 * 1024; }
  // Runs to the end; the result is the exit code. A program may also end
  // through DOS (terminate, terminate and stay resident).
  virtual int main(Machine& m, const Process& p) = 0;
};

using ProgramFactory = std::function<std::unique_ptr<Program>()>;

}  // namespace pc
