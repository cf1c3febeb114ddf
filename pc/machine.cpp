#include "pc/machine.h"

#include <cstdio>

#include "pc/arena.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/ems.h"
#include "pc/layout.h"

namespace pc {

namespace {
// The marker of a native routine: F1h (an opcode no program of ours
// executes), 'Q', then the routine's id.
constexpr uint8_t kMarker0 = 0xF1;
constexpr uint8_t kMarker1 = 'Q';
constexpr uint16_t kMarkerBytes = 4;
}  // namespace

Machine::Machine(const MachineConfig& config)
    : config_(config), next_system_off_(layout::kRoutineAreaStart) {
  // The BIOS and DOS ranges point at a routine that simply returns until
  // their owners set them; every other vector is 0000:0000, as on a real
  // PC, where a resident program tells "unused" from "taken" by that.
  FarPtr iret = add_system_routine("IRET", [](Machine&, Regs&) {});
  for (int n = 0; n < 0x30; ++n) set_vector(uint8_t(n), iret);
  bios_ = std::make_unique<Bios>(*this);
  dos_ = std::make_unique<Dos>(*this);
  ems_ = std::make_unique<Ems>(*this);
}

Machine::~Machine() = default;

FarPtr Machine::add_system_routine(std::string name, Routine fn) {
  FarPtr at(layout::kBiosSeg, next_system_off_);
  next_system_off_ = uint16_t(next_system_off_ + kMarkerBytes);
  place_routine(at, std::move(name), std::move(fn));
  return at;
}

void Machine::place_routine(FarPtr at, std::string name, Routine fn) {
  size_t id = routines_.size();
  // Reuse the id of a released routine to keep the table small.
  for (size_t i = 0; i < routines_.size(); ++i) {
    if (!routines_[i].live) {
      id = i;
      break;
    }
  }
  if (id == routines_.size()) routines_.emplace_back();
  if (id > 0xFFFF) fault("too many native routines");
  const arena::Block holder = arena::containing(mem, layout::kFirstMcbSeg, at.linear());
  routines_[id] = RoutineEntry{std::move(name), std::move(fn), at.linear(), holder.owner, true};
  uint32_t lin = at.linear();
  mem.write8(lin, kMarker0);
  mem.write8(lin + 1, kMarker1);
  mem.write16(lin + 2, uint16_t(id));
}

void Machine::release_routine(FarPtr at) {
  uint32_t lin = at.linear();
  if (mem.read8(lin) != kMarker0 || mem.read8(lin + 1) != kMarker1) return;
  uint16_t id = mem.read16(lin + 2);
  if (id < routines_.size() && routines_[id].linear == lin) {
    routines_[id].live = false;
    routines_[id].fn = nullptr;
  }
  mem.fill(lin, 0, kMarkerBytes);
}

void Machine::release_routines_of(uint16_t psp) {
  if (psp == 0) return;
  for (size_t id = 0; id < routines_.size(); ++id) {
    RoutineEntry& e = routines_[id];
    if (!e.live || e.owner != psp) continue;
    // The marker goes only where it is still this routine's: swapped-out
    // memory holds somebody else's bytes.
    if (mem.read8(e.linear) == kMarker0 && mem.read8(e.linear + 1) == kMarker1 &&
        mem.read16(e.linear + 2) == id)
      mem.fill(e.linear, 0, kMarkerBytes);
    e.live = false;
    e.fn = nullptr;
  }
}

uint16_t Machine::routine_owner(FarPtr at) const {
  if (!has_routine(at)) return 0;
  return routines_[mem.read16(at.linear() + 2)].owner;
}

FarPtr Machine::transfer_area() const {
  auto it = transfer_areas_.find(dos_ ? dos_->current_psp() : 0);
  if (it != transfer_areas_.end()) return it->second;
  return FarPtr(layout::kDosDataSeg, layout::dosdata::kScratch);
}

bool Machine::has_routine(FarPtr at) const {
  uint32_t lin = at.linear();
  if (mem.read8(lin) != kMarker0 || mem.read8(lin + 1) != kMarker1) return false;
  uint16_t id = mem.read16(lin + 2);
  return id < routines_.size() && routines_[id].live && routines_[id].linear == lin;
}

void Machine::call_far(FarPtr target, Regs& r) {
  if (!has_routine(target)) fault("call to " + target.str() + ", where no routine is");
  uint16_t id = mem.read16(target.linear() + 2);
  // Copy: the routine may release itself or register others while it runs.
  Routine fn = routines_[id].fn;
  fn(*this, r);
}

void Machine::interrupt(uint8_t n, Regs& r) {
  FarPtr target = vector(n);
  if (!has_routine(target)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "INT %02Xh through vector %s, where no routine is", n,
                  target.str().c_str());
    fault(buf);
  }
  // IRET restores the flag however the handler is left.
  struct FlagGuard {
    bool& flag;
    bool saved;
    ~FlagGuard() { flag = saved; }
  } guard{if_, if_};
  if_ = false;
  call_far(target, r);
}

void Machine::interrupt(uint8_t n) {
  Regs r;
  interrupt(n, r);
}

uint8_t Machine::in8(uint16_t port) {
  switch (port) {
    case 0x60:
      return port60_;
    case 0x61:
      return port61_;
    case 0x20:
      return pic_in_service_;
    default:
      return bios_->video_port_in(port);
  }
}

void Machine::out8(uint16_t port, uint8_t v) {
  switch (port) {
    case 0x20:
      // Non-specific EOI ends the highest-priority interrupt in service.
      if (v == 0x20) {
        for (int bit = 0; bit < 8; ++bit) {
          if (pic_in_service_ & (1u << bit)) {
            pic_in_service_ = uint8_t(pic_in_service_ & ~(1u << bit));
            break;
          }
        }
      }
      break;
    case 0x61:
      port61_ = v;
      break;
    default:
      break;
  }
}

void Machine::deliver_hardware(uint8_t vector_no, uint8_t irq) {
  pic_in_service_ = uint8_t(pic_in_service_ | (1u << irq));
  Regs r;
  interrupt(vector_no, r);
}

void Machine::poll() {
  if (!if_) return;
  // Timer first (IRQ 0 has the higher priority), one tick per poll point so
  // that handlers see the ticks one by one.
  if (pending_ticks_ > 0 && !(pic_in_service_ & 0x01)) {
    --pending_ticks_;
    deliver_hardware(0x08, 0);
  }
  // Keys wait here until the program has taken the previous one, so that
  // the shift state the BIOS shows is that of the key being read.
  if (!keys_.empty() && !(pic_in_service_ & 0x02) && if_ && bios_->buffer_empty()) {
    KeyPress k = keys_.front();
    keys_.pop_front();
    bios_->latch_key(k);
    port60_ = make_code(k.scan);
    deliver_hardware(0x09, 1);
    if (!(pic_in_service_ & 0x02)) {
      port60_ = uint8_t(make_code(k.scan) | 0x80);
      deliver_hardware(0x09, 1);
    }
  }
}

void Machine::wait_point(Wait reason) {
  // Only what poll delivers counts: keys queued behind one the program has
  // not read yet stay pending, and a program waiting for time must still
  // get its ticks.
  const uint32_t ticks = pending_ticks_;
  const size_t keys = keys_.size();
  poll();
  if (pending_ticks_ != ticks || keys_.size() != keys) return;
  if (driver_ != nullptr) {
    driver_->idle(*this, reason);
  } else {
    // Nobody outside: time still passes.
    add_ticks(1);
  }
}

void Machine::fault(const std::string& what) const {
  throw MachineFault("machine fault: " + what);
}

}  // namespace pc
