/*
 * Operations on one resident copy's kernel data, read and written through its data segment. start
 * must run first: it clears the data, places the handlers and finds DOS's flags. set_pop_up then
 * records the hot key and pop-up routine and hooks the vectors through hook_all, and stay_resident
 * stores the identification that later starts look for with find_installed_copy. The handlers
 * enter pop_up_entry through the pop-up link. It switches PSP and DTA around the pop-up routine.
 * Removal, fail_resident and end_resident_copies undo hooks, memory and swap images; the two trap
 * classes hook vectors 09h, 1Bh and 24h with routines placed in the run-time trap slots.
 */
#include "resident/kernel.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "pc/arena.h"
#include "pc/dos.h"
#include "pc/dos_api.h"
#include "pc/key_press.h"
#include "pc/layout.h"
#include "resident/handlers.h"
#include "resident/swap.h"

namespace resident {

using pc::FarPtr;
using pc::Regs;

namespace {

// The identification as it is kept: cut at 16 characters, first two bytes
// complemented, so that the string a program carries never matches itself.
std::string complemented(std::string_view id) {
  // Only the first kIdBytes characters are kept, and only up to two are complemented, so a
  // one-character id has just its first byte changed; an empty id gives an empty string.
  std::string s(id.substr(0, kernel_data::kIdBytes));
  for (size_t i = 0; i < s.size() && i < 2; ++i) s[i] = char(~uint8_t(s[i]));
  return s;
}

// DOS 2.x has the critical error flag away from InDOS; the code that tests
// it before raising INT 28h names it: CMP byte [flag],imm ; Jcc ; INT 28h.
uint16_t scan_for_critical_flag(const pc::Memory& mem, uint16_t dos_seg) {
  // The pattern reaches eight bytes before the INT's number byte, so the scan starts at 8 to keep
  // off - 8 inside the segment.
  for (uint32_t off = 8; off < 0xFFFF; ++off) {
    const FarPtr at(dos_seg, uint16_t(off));
    // off holds the 28h and off - 1 the CDh opcode.
    if (mem.read8(at) != 0x28 || mem.read8(FarPtr(dos_seg, uint16_t(off - 1))) != 0xCD) continue;
    // With the 5-byte CMP and a 2-byte Jcc before the INT, the CMP opcode sits at off - 8, its
    // addressing byte at off - 7 and the flag's address word at off - 6.
    if (mem.read8(FarPtr(dos_seg, uint16_t(off - 8))) == 0x80 && mem.read8(FarPtr(dos_seg, uint16_t(off - 7))) == 0x3E)
      return mem.read16(FarPtr(dos_seg, uint16_t(off - 6)));
  }
  // No match gives offset 0, which start stores as the flag's offset in the DOS segment.
  return 0;
}

}  // namespace

// INT 21h AH=52h returns ES:BX at DOS's list of lists; the word just before it holds the first
// memory control block's segment.
uint16_t Kernel::first_arena() {
  Regs r;
  r.ax = 0x5200;
  m_.interrupt(0x21, r);
  return m_.mem.read16(FarPtr(r.es, uint16_t(r.bx - 2)));
}

void Kernel::start(uint16_t own_psp) {
  // Words set to 0xFFFF mean none: no resident PSP yet, no swap handle, an empty block table.
  m_.mem.fill(d_.at(0).linear(), 0, kernel_data::kProgramStart);
  d_.set16(kernel_data::kResidentPsp, 0xFFFF);
  d_.set16(kernel_data::kSwapHandle, 0xFFFF);
  d_.set16(kernel_data::kPieceSize, kernel_data::kVectorBytes / 16);
  d_.set16(uint16_t(kernel_data::kBlockTable), 0xFFFF);
  // The copy handle is the data segment itself; find_installed_copy returns it and
  // end_resident_copies recognises copies by it.
  d_.set16(kernel_data::kCopyHandle, d_.seg);
  d_.set16(kernel_data::kRunOwnPsp, own_psp);
  place_handlers(m_, d_.seg);
  // activate in the handlers calls through this link, so pop-ups land in pop_up_entry.
  d_.set_far(kernel_data::kPopUpLink, FarPtr(d_.seg, kernel_data::kPopUpEntry));

  const uint16_t version = pc::dos::version(m_);
  d_.set16(kernel_data::kRunDosVersion, version);
  const FarPtr indos = pc::dos::indos_address(m_);
  // The version word has the major number in the high byte, so 030Ah is 3.10. From there on the
  // flag is the byte before InDOS; older versions are scanned.
  uint16_t crit = uint16_t(indos.off - 1);
  if (version < 0x030A) crit = scan_for_critical_flag(m_.mem, indos.seg);
  d_.set_far(kernel_data::kRunCritErr, FarPtr(indos.seg, crit));
  // Only a major version of 2 or below makes get_psp and set_psp raise the flag.
  if ((version >> 8) <= 2) d_.set8(kernel_data::kPspCallsRaised, 1);
}

// DOS 2.x uses its own stack for these two calls unless the critical
// error flag is set; raised around them, the call is safe at interrupt time.
class Kernel::RaisedFlag {
 public:
  // On other versions raise_ is false and construction and destruction leave memory untouched.
  explicit RaisedFlag(Kernel& k) : mem_(k.m_.mem), raise_(k.d_.u8(kernel_data::kPspCallsRaised) != 0) {
    const FarPtr found = k.d_.far(kernel_data::kRunCritErr);
    // Before set_pop_up the run-time values say where the flag is; after
    // it, the kernel data does (the run-time values may be swapped out).
    flag_ = k.d_.u16(kernel_data::kDosSeg) ? FarPtr(k.d_.u16(kernel_data::kDosSeg), k.d_.u16(kernel_data::kCritErrOffset)) : found;
    // The destructor lowers the same byte, also when the DOS call throws.
    if (raise_) mem_.write8(flag_, uint8_t(mem_.read8(flag_) + 1));
  }
  ~RaisedFlag() {
    if (raise_) mem_.write8(flag_, uint8_t(mem_.read8(flag_) - 1));
  }
  RaisedFlag(const RaisedFlag&) = delete;
  RaisedFlag& operator=(const RaisedFlag&) = delete;

 private:
  pc::Memory& mem_;
  bool raise_;
  FarPtr flag_;
};

uint16_t Kernel::get_psp() {
  RaisedFlag raised(*this);
  return pc::dos::get_psp(m_);
}

void Kernel::set_psp(uint16_t psp) {
  RaisedFlag raised(*this);
  pc::dos::set_psp(m_, psp);
}

// Walks the arena chain from the first block. In each block it compares the bytes at the
// identification area, counted from the block header, with the complemented id. The first match's
// stored copy handle is returned, and returning false stops the walk. An empty id never matches.
uint16_t Kernel::find_installed_copy(std::string_view id) {
  const std::string want = complemented(id);
  const uint16_t first = first_arena();
  const uint16_t own = d_.u16(kernel_data::kRunOwnPsp);
  uint16_t found = 0;
  pc::arena::walk(m_.mem, first, [&](pc::arena::Block& b) {
    if (b.seg() == own) return true;
    const FarPtr area(b.header, uint16_t(kernel_data::kArenaToImage + kernel_data::kIdArea));
    std::string got(want.size(), '\0');
    m_.mem.read_block(area, got.data(), got.size());
    if (!want.empty() && got == want) {
      found = m_.mem.read16(FarPtr(b.header, uint16_t(kernel_data::kArenaToImage + kernel_data::kCopyHandle)));
      return false;
    }
    return true;
  });
  return found;
}

// A saved previous INT 21h vector means the hooks are in place already; both refusals return
// before anything is written.
void Kernel::set_pop_up(uint16_t hot_key, std::string_view id, FarPtr pop_up) {
  if (handler_hooked(handler_index(0x21))) {
    set_error(kernel_data::kErrAlreadyHooked);
    return;
  }
  if (find_installed_copy(id) != 0) {
    set_error(kernel_data::kErrCopyResident);
    return;
  }
  // Low byte of the hot key word is the scan code, high byte the shift mask that the keyboard
  // handler compares with the low four bits of the shift state.
  d_.set8(kernel_data::kHotScan, uint8_t(hot_key));
  d_.set8(kernel_data::kHotMask, uint8_t(hot_key >> 8));
  d_.set_far(kernel_data::kRunPopUp, pop_up);
  const FarPtr indos = pc::dos::indos_address(m_);
  d_.set16(kernel_data::kInDosOffset, indos.off);
  d_.set16(kernel_data::kCritErrOffset, d_.far(kernel_data::kRunCritErr).off);
  d_.set16(kernel_data::kDosSeg, indos.seg);
  // The resident PSP is set only once; a later call keeps the first value.
  if (d_.u16(kernel_data::kResidentPsp) == 0xFFFF) d_.set16(kernel_data::kResidentPsp, d_.u16(kernel_data::kRunOwnPsp));
  hook_all();
  set_error(0);
}

void Kernel::hook_all() {
  // The request interrupt AAh is hooked only when swapping was selected.
  const bool swapping = d_.u8(kernel_data::kSwapMode) != 0;
  for (int i = 0; i < kernel_data::kHandlerCount; ++i) {
    const uint8_t v = kernel_data::kHooked[i];
    if (v == 0xAA && !swapping) continue;
    const FarPtr prev = pc::dos::get_vector(m_, v);
    // The previous vector is saved in the slot before the vector changes, so the handler can chain
    // as soon as it is reached.
    d_.set_far(uint16_t(kernel_data::handler(i) + kernel_data::kPrevSlot), prev);
    m_.cli();
    pc::dos::set_vector(m_, v, handler_address(d_.seg, i));
    m_.sti();
  }
}

bool Kernel::handler_hooked(int index) const {
  // FFFF:FFFF is the unhooked mark that place_handlers and restore_vectors(…, true) write.
  return d_.far(uint16_t(kernel_data::handler(index) + kernel_data::kPrevSlot)) != FarPtr(0xFFFF, 0xFFFF);
}

// table is a linear address, vector n at table + n * 4. The check fails at the first hooked vector
// now pointing elsewhere, i.e. when something hooked over this copy and restoring would cut it
// out.
bool Kernel::vectors_still_ours(uint32_t table) const {
  for (int i = 0; i < kernel_data::kHandlerCount; ++i) {
    if (kernel_data::kHooked[i] == 0xAA && d_.u16(kernel_data::kRequestCheck) == 0) continue;
    if (!handler_hooked(i)) continue;
    if (FarPtr::from_dword(m_.mem.read32(table + kernel_data::kHooked[i] * 4u)) != handler_address(d_.seg, i))
      return false;
  }
  return true;
}

void Kernel::restore_vectors(uint32_t table, bool reset_slots) {
  for (int i = 0; i < kernel_data::kHandlerCount; ++i) {
    if (kernel_data::kHooked[i] == 0xAA && d_.u16(kernel_data::kRequestCheck) == 0) continue;
    if (!handler_hooked(i)) continue;
    const uint16_t slot = uint16_t(kernel_data::handler(i) + kernel_data::kPrevSlot);
    m_.cli();
    m_.mem.write32(table + kernel_data::kHooked[i] * 4u, d_.far(slot).dword());
    // With the slot reset, handler_hooked is false again, so set_pop_up can hook anew.
    if (reset_slots) d_.set_far(slot, FarPtr(0xFFFF, 0xFFFF));
    m_.sti();
  }
}

void Kernel::forget_identification() { m_.mem.fill(d_.at(kernel_data::kIdArea).linear(), 0, kernel_data::kIdBytes); }

void Kernel::stay_resident(std::string_view id) {
  const std::string kept = complemented(id);
  forget_identification();
  m_.mem.write_block(d_.at(kernel_data::kIdArea), kept.data(), kept.size());
  // pop_up_entry returns at once while this word is 0.
  d_.set16(kernel_data::kRunResident, 0xFFFF);
  uint16_t paragraphs = 0;
  if (d_.u8(kernel_data::kSwapMode) != 0) {
    // write_image yields the paragraphs to keep; on failure fail_resident ends the program and
    // does not return.
    if (!Swap(m_, d_.seg).write_image(paragraphs)) fail_resident();
    // From here on an activation may run the swap wrapper.
    d_.set8(kernel_data::kPopUpActive, 0);
  } else {
    // The whole program: PSP, image and stack, up to the end of its block.
    const uint16_t psp = d_.u16(kernel_data::kRunOwnPsp);
    // The size word of the memory control block just before the PSP.
    paragraphs = m_.mem.read16(FarPtr(uint16_t(psp - 1), pc::layout::mcb::kSize));
  }
  // Exit code 0.
  pc::dos::stay_resident(m_, 0, paragraphs);
}

void end_resident_copies(pc::Machine& m) {
  Regs r;
  r.ax = 0x5200;
  m.interrupt(0x21, r);
  // Same list-of-lists lookup as Kernel::first_arena, without a Kernel.
  const uint16_t first = m.mem.read16(FarPtr(r.es, uint16_t(r.bx - 2)));
  std::vector<uint16_t> copies;
  pc::arena::walk(m.mem, first, [&](pc::arena::Block& b) {
    // A kernel's copy handle is its own data segment, after the PSP.
    const uint16_t data = uint16_t(b.seg() + 16);
    // A PSP is 16 paragraphs, so a kernel copy needs a block of at least 256 bytes plus the
    // kernel.
    if (b.owner != 0 && b.size >= (256 + kernel_data::kKernelBytes) / 16 &&
        m.mem.read16(FarPtr(b.header, uint16_t(kernel_data::kArenaToImage + kernel_data::kCopyHandle))) == data)
      copies.push_back(data);
    return true;
  });
  pc::Dos& dos = m.dos();
  const uint16_t psp = dos.current_psp();
  for (uint16_t seg : copies) {
    const kernel_data::Data d{m.mem, seg};
    // Only swapping copies with an open swap handle have anything to give back.
    if (d.u8(kernel_data::kSwapMode) == 0 || d.u16(kernel_data::kSwapHandle) == 0xFFFF) continue;
    // The swap file's handle is the resident PSP's.
    const uint16_t owner = d.u16(kernel_data::kResidentPsp);
    dos.set_current_psp(owner != 0xFFFF ? owner : d.u16(kernel_data::kRunOwnPsp));
    try {
      Swap(m, seg).op_release();
    } catch (const std::exception&) {
      // A machine that failed part-way still gives back the other copies.
    }
  }
  // The original current PSP comes back after all copies, including ones whose release threw.
  dos.set_current_psp(psp);
}

void Kernel::fail_resident() {
  // Nothing of the copy may stay behind: its hooks go, its swap image is
  // given back, and the program ends as an ordinary one does.
  if (vectors_still_ours(0)) restore_vectors(0, true);
  Swap(m_, d_.seg).give_back();
  // The installation was announced already; the user learns it failed.
  pc::dos::print(m_, std::string(kMsgSwapFailed) + "\r\n");
  forget_identification();
  d_.set16(kernel_data::kRunResident, 0);
  pc::dos::terminate(m_, 255);
}

// Returns without action when the copy is not resident. The pop-up gets a copy of the registers,
// and the caller's registers are put back at the end whatever the pop-up changed.
void Kernel::pop_up_entry(Regs& r) {
  m_.sti();
  const Regs saved = r;
  if (d_.u16(kernel_data::kRunResident) == 0) return;
  m_.cli();
  // The test and set run with interrupts off, so only the outermost entry marks and later clears
  // the nesting word.
  const bool outer = d_.u16(kernel_data::kRunNesting) == 0;
  if (outer) d_.set16(kernel_data::kRunNesting, 0x3FFF);
  m_.sti();
  d_.set16(kernel_data::kRunForegroundPsp, get_psp());
  set_psp(d_.u16(kernel_data::kRunOwnPsp));
  d_.set_far(kernel_data::kRunForegroundDta, pc::dos::get_dta(m_));
  Regs pr = r;
  try {
    m_.call_far(d_.far(kernel_data::kRunPopUp), pr);
  } catch (const PopUpEnded&) {
  }
  // A pop-up routine that simply returns is ended the same way.
  pc::dos::set_dta(m_, d_.far(kernel_data::kRunForegroundDta));
  set_psp(d_.u16(kernel_data::kRunForegroundPsp));
  if (outer) d_.set16(kernel_data::kRunNesting, 0);
  r = saved;
}

void Kernel::end_pop_up() { throw PopUpEnded{}; }

// With swapping, removal is only marked pending and -1 returned. Otherwise handle 0 means this
// copy. A copy that is no longer the top of its vector chains is left alone with 0.
int16_t Kernel::remove_resident_copy(uint16_t handle) {
  if (d_.u8(kernel_data::kSwapMode) != 0) {
    d_.set8(kernel_data::kRemovalPending, 0xFF);
    return -1;
  }
  Kernel target(m_, handle == 0 ? d_.seg : handle);
  if (!target.vectors_still_ours(0)) return 0;
  target.restore_vectors(0, true);
  target.forget_identification();
  uint16_t copy_psp = target.data().u16(kernel_data::kResidentPsp);
  // Without a recorded resident PSP, the PSP lies 10h paragraphs (256 bytes) before the data
  // segment.
  if (copy_psp == 0xFFFF) copy_psp = uint16_t(target.segment() - 0x10);
  const uint16_t current = get_psp();
  set_psp(copy_psp);
  bool ok = true;
  std::vector<uint16_t> blocks;
  pc::arena::walk(m_.mem, first_arena(), [&](pc::arena::Block& b) {
    if (b.owner == copy_psp) blocks.push_back(b.seg());
    return true;
  });
  // The PSP block last: freeing it ends the copy.
  std::stable_partition(blocks.begin(), blocks.end(), [&](uint16_t s) { return s != copy_psp; });
  // release comes before && ok, so every block is tried even after one fails; one failure makes
  // the result 0.
  for (uint16_t s : blocks) ok = pc::dos::release(m_, s) == 0 && ok;
  set_psp(current);
  return ok ? -1 : 0;
}

// Flags and segment registers are not passed in; the flags word after the call is returned.
void Kernel::call_interrupt(uint8_t n, CallRegs& c) {
  Regs r;
  r.ax = c.ax;
  r.bx = c.bx;
  r.cx = c.cx;
  r.dx = c.dx;
  r.bp = c.bp;
  r.si = c.si;
  r.di = c.di;
  m_.interrupt(n, r);
  c = CallRegs{r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.flags};
}

int16_t Kernel::enable_ems_swapping(uint16_t id_word) { return Swap(m_, d_.seg).enable_ems(id_word); }

int16_t Kernel::enable_disk_swapping(std::string_view file, uint16_t id_word) {
  return Swap(m_, d_.seg).enable_disk(file, id_word);
}

// --- break keys and critical errors -------------------------------------------

namespace {

// The trap routines' slots in the utility's memory, after its run-time values.
FarPtr trap_slot(uint16_t seg, int i) { return FarPtr(seg, uint16_t(kernel_data::kRunTrapCode + i * kernel_data::kHandlerBytes)); }

}  // namespace

// Ctrl+C, make code 2Eh with Ctrl set in the BIOS keyboard flags, is counted and swallowed.
// Pulsing bit 7 of port 61h acknowledges the keyboard and 20h to port 20h ends the interrupt. Any
// other key goes to the saved INT 09h vector.
BreakKeyTrap::BreakKeyTrap(const Kernel& k)
    : keys_(k.machine(), 0x09, trap_slot(k.segment(), 0), "break trap INT 09h",
            [seg = k.segment()](pc::Machine& m, Regs& r) {
              const kernel_data::Data d{m.mem, seg};
              const uint8_t scan = m.in8(0x60);
              if (scan == 0x2E &&
                  (m.mem.read8(FarPtr(pc::layout::kBiosDataSeg, pc::layout::bda::kKbdFlags)) & pc::kCtrl)) {
                const uint8_t p61 = m.in8(0x61);
                m.out8(0x61, uint8_t(p61 | 0x80));
                m.out8(0x61, p61);
                m.out8(0x20, 0x20);
                d.set16(kernel_data::kRunBreakCount, uint16_t(d.u16(kernel_data::kRunBreakCount) + 1));
                return;
              }
              m.call_far(d.far(kernel_data::kRunSaved09), r);
            },
            FarPtr(k.segment(), kernel_data::kRunSaved09)),
      break_(k.machine(), 0x1B, trap_slot(k.segment(), 1), "break trap INT 1Bh",
             [seg = k.segment()](pc::Machine& m, Regs&) {
               const kernel_data::Data d{m.mem, seg};
               d.set16(kernel_data::kRunBreakCount, uint16_t(d.u16(kernel_data::kRunBreakCount) + 1));
             },
             FarPtr(k.segment(), kernel_data::kRunSaved1B)) {}

CriticalErrorTrap::CriticalErrorTrap(const Kernel& k)
    : hook_(k.machine(), 0x24, trap_slot(k.segment(), 2), "critical error trap",
            [seg = k.segment()](pc::Machine& m, Regs& r) {
              // The error is recorded in the copy whose segment the trap was made for, and the
              // Ignore answer is returned to DOS in AL.
              Kernel(m, seg).set_error(kernel_data::kErrCriticalTrapped);
              r.set_al(pc::Dos::kIgnore);
            },
            FarPtr(k.segment(), kernel_data::kRunSaved24)) {}

}  // namespace resident
