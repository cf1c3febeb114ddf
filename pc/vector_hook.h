#pragma once
// A native routine on an interrupt vector for the lifetime of a scope: the
// vector it replaced comes back and the routine is released however the
// scope is left, a thrown pop-up end or machine fault included.
#include <cstdint>
#include <optional>
#include <string>

#include "pc/machine.h"

namespace pc {

class VectorHook {
 public:
  // Places fn at `at` and points vector n at it through DOS (function 25h),
  // so a resident program watching the vector table sees the change. With a
  // slot, the replaced vector is also kept there, in the program's own
  // memory, where a routine that chains to it reads it.
  VectorHook(Machine& m, uint8_t n, FarPtr at, std::string name, Routine fn,
             std::optional<FarPtr> slot = std::nullopt);
  ~VectorHook();
  VectorHook(const VectorHook&) = delete;
  VectorHook& operator=(const VectorHook&) = delete;

  // The vector this hook replaced, for chaining.
  FarPtr previous() const { return previous_; }

 private:
  void point_vector_at(FarPtr target);

  Machine& m_;
  uint8_t n_;
  FarPtr at_;
  FarPtr previous_;
};

}  // namespace pc
