#pragma once
// The resident kernel's operations, as a utility calls them: installation
// check, hot key and pop-up, staying resident, removal, break keys,
// critical errors and general interrupt calls. A Kernel is a view of one
// copy's kernel data (the copy's data segment); it holds nothing itself, so
// a utility makes one whenever it needs it, also inside its pop-up.
#include <cstdint>
#include <string_view>

#include "pc/machine.h"
#include "pc/program.h"
#include "pc/vector_hook.h"
#include "resident/kernel_layout.h"

namespace resident {

// The register record of call_interrupt, in its order.
struct CallRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0;
};

// Said when the first swap-out fails after "Installed" was said.
inline constexpr std::string_view kMsgSwapFailed = "Swap image not written: TSR not installed";

// Thrown by end_pop_up to leave the pop-up routine for the kernel code
// that entered it.
struct PopUpEnded {};

class Kernel {
 public:
  Kernel(pc::Machine& m, uint16_t data_seg) : m_(m), d_{m.mem, data_seg} {}
  // The kernel of the program whose image starts at p.image_seg.
  Kernel(pc::Machine& m, const pc::Process& p) : Kernel(m, p.image_seg) {}

  uint16_t segment() const { return d_.seg; }
  pc::Machine& machine() const { return m_; }
  const kernel_data::Data& data() const { return d_; }

  // At program start, before any other operation: lays out the kernel
  // data, records the own PSP and the DOS version and finds DOS's
  // critical error flag.
  void start(uint16_t own_psp);

  // The run-time error number: 0, or the reason of the last failure.
  uint16_t error() const { return d_.u16(kernel_data::kRunError); }
  void set_error(uint16_t e) { d_.set16(kernel_data::kRunError, e); }

  // Copy handle of a resident copy with this identification (at most 16
  // characters compared), or 0. The caller's own memory never counts.
  uint16_t find_installed_copy(std::string_view id);
  // Records the hot key word and the pop-up routine (a routine the utility
  // placed in its own memory) and hooks the interrupts. Error 112 when
  // already hooked, 111 when a copy is resident; then nothing is hooked.
  void set_pop_up(uint16_t hot_key, std::string_view id, pc::FarPtr pop_up);
  // Ends the program resident; when that fails, ends it with exit code 255.
  [[noreturn]] void stay_resident(std::string_view id);
  uint16_t get_pop_up_request() const { return d_.u16(kernel_data::kRequestWord); }
  [[noreturn]] void end_pop_up();
  // -1 removed (or removal scheduled for the end of this pop-up), 0 not.
  int16_t remove_resident_copy(uint16_t handle);

  uint16_t break_count() const { return d_.u16(kernel_data::kRunBreakCount); }

  void call_interrupt(uint8_t n, CallRegs& regs);

  // Swapping, selected before set_pop_up: -1 selected, 0 not (the error
  // number says why: 73 no driver, 7 no pages, 255 no page frame; or the
  // DOS error, 61 for a short write).
  int16_t enable_ems_swapping(uint16_t id_word);
  int16_t enable_disk_swapping(std::string_view file, uint16_t id_word);

  // Get and set the current PSP, with DOS's critical error flag raised
  // around the call on DOS 2.x.
  uint16_t get_psp();
  void set_psp(uint16_t psp);

  // Kernel internals shared with the handlers and swapping.
  static pc::FarPtr handler_address(uint16_t seg, int index) { return pc::FarPtr(seg, kernel_data::handler(index)); }
  // Check pass over a vector table (the live one at 0000:0000, or a copy):
  // whether every hooked vector still points at this kernel's handler.
  bool vectors_still_ours(uint32_t table) const;
  // Restore pass: puts the previous vectors back into the table.
  void restore_vectors(uint32_t table, bool reset_slots);
  // Clears the identification area so that no later start finds this copy.
  void forget_identification();
  // The pop-up entry: saves the foreground's PSP and DTA, runs the pop-up
  // routine, and restores them however it ends.
  void pop_up_entry(pc::Regs& r);
  // The first memory control block, from DOS's list of lists.
  uint16_t first_arena();

 private:
  class RaisedFlag;
  void hook_all();
  bool handler_hooked(int index) const;
  [[noreturn]] void fail_resident();

  pc::Machine& m_;
  kernel_data::Data d_;
};

// While a pop-up holds it, Ctrl+C and Ctrl+Break are counted (break_count)
// instead of reaching the foreground program or DOS.
class BreakKeyTrap {
 public:
  explicit BreakKeyTrap(const Kernel& k);

 private:
  pc::VectorHook keys_;
  pc::VectorHook break_;
};

// While a pop-up holds it, a critical error fails the call and is recorded
// as kErrCriticalTrapped instead of asking the user.
class CriticalErrorTrap {
 public:
  explicit CriticalErrorTrap(const Kernel& k);

 private:
  pc::VectorHook hook_;
};

// When the machine ends: every copy of a utility in its memory gives back
// its swap image, the swap file closed and deleted by the name it holds
// (a full path), the expanded memory released. What the machine's memory
// holds dies with it; the swap files would outlive it.
void end_resident_copies(pc::Machine& m);

}  // namespace resident
