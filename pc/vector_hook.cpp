#include "pc/vector_hook.h"

#include "pc/dos_api.h"

namespace pc {

// With interrupts off, so that a hardware interrupt never finds the vector
// half written.
void VectorHook::point_vector_at(FarPtr target) {
  const bool enabled = m_.interrupts_enabled();
  m_.cli();
  dos::set_vector(m_, n_, target);
  if (enabled) m_.sti();
}

VectorHook::VectorHook(Machine& m, uint8_t n, FarPtr at, std::string name, Routine fn,
                       std::optional<FarPtr> slot)
    : m_(m), n_(n), at_(at), previous_(dos::get_vector(m, n)) {
  if (slot) m_.mem.write_far(*slot, previous_);
  m_.place_routine(at_, std::move(name), std::move(fn));
  point_vector_at(at_);
}

VectorHook::~VectorHook() {
  point_vector_at(previous_);
  m_.release_routine(at_);
}

}  // namespace pc
