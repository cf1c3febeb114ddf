#include "pc/vector_hook.h"

#include "pc/dos_api.h"

namespace pc {

VectorHook::VectorHook(Machine& m, uint8_t n, FarPtr at, std::string name, Routine fn)
    : m_(m), n_(n), at_(at), previous_(dos::get_vector(m, n)) {
  m_.place_routine(at_, std::move(name), std::move(fn));
  dos::set_vector(m_, n_, at_);
}

VectorHook::~VectorHook() {
  dos::set_vector(m_, n_, previous_);
  m_.release_routine(at_);
}

}  // namespace pc
