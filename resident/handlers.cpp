#include "resident/handlers.h"

#include <cstdio>
#include <string>

#include "pc/bios.h"
#include "pc/key_press.h"
#include "resident/kernel.h"
#include "resident/kernel_layout.h"

namespace resident {

namespace {

using pc::FarPtr;
using pc::Machine;
using pc::Regs;

constexpr uint16_t kHotKeyTicks = 18;

pc::FarPtr prev_of(const kernel_data::Data& d, int index) { return d.far(uint16_t(kernel_data::handler(index) + kernel_data::kPrevSlot)); }

void chain(Machine& m, const kernel_data::Data& d, int index, Regs& r) { m.call_far(prev_of(d, index), r); }

// The busy count, raised for the length of a BIOS or disk call however the
// call is left.
class Busy {
 public:
  explicit Busy(const kernel_data::Data& d) : d_(d) { d_.set8(kernel_data::kBusyCount, uint8_t(d_.u8(kernel_data::kBusyCount) + 1)); }
  ~Busy() {
    const uint8_t n = d_.u8(kernel_data::kBusyCount);
    if (n > 0) d_.set8(kernel_data::kBusyCount, uint8_t(n - 1));
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  const kernel_data::Data& d_;
};

void busy_call(Machine& m, const kernel_data::Data& d, int index, Regs& r) {
  Busy b(d);
  chain(m, d, index, r);
}

uint8_t dos_flag(const kernel_data::Data& d, uint16_t offset_field) {
  return d.mem.read8(FarPtr(d.u16(kernel_data::kDosSeg), d.u16(offset_field)));
}

// Enters the pop-up link with the pop-up active flag set around it.
void activate(Machine& m, const kernel_data::Data& d, Regs& r) {
  d.set8(kernel_data::kPopUpActive, 0xFF);
  d.set16(kernel_data::kCountdown, 0);
  Regs copy = r;
  m.sti();
  try {
    m.call_far(d.far(kernel_data::kPopUpLink), copy);
  } catch (...) {
    d.set8(kernel_data::kPopUpActive, 0);
    throw;
  }
  // A hot key pressed during the pop-up does nothing: ticks inside a pop-up
  // begun by the timer never reach the timer logic, so its request is
  // dropped here rather than popping up again at once.
  d.set16(kernel_data::kCountdown, 0);
  d.set8(kernel_data::kPopUpActive, 0);
}

void keyboard(Machine& m, const kernel_data::Data& d, Regs& r) {
  m.sti();
  const uint8_t scan = m.in8(0x60);
  if (scan == d.u8(kernel_data::kHotScan) && scan != 0) {
    Regs s;
    s.ax = 0x0200;
    m.interrupt(0x16, s);
    if ((s.al() & 0x0F) == d.u8(kernel_data::kHotMask)) {
      const uint8_t p61 = m.in8(0x61);
      m.out8(0x61, uint8_t(p61 | 0x80));
      m.out8(0x61, p61);
      m.out8(0x20, 0x20);
      m.cli();
      d.set16(kernel_data::kCountdown, kHotKeyTicks);
      d.set16(kernel_data::kRequestWord, 0);
      m.sti();
      return;
    }
  }
  chain(m, d, handler_index(0x09), r);
}

void timer(Machine& m, const kernel_data::Data& d, Regs& r) {
  const int self = handler_index(0x08);
  if (d.u8(kernel_data::kTimerBusy)) {
    chain(m, d, self, r);
    return;
  }
  d.set8(kernel_data::kTimerBusy, 1);
  auto pass_on = [&] {
    d.set8(kernel_data::kTimerBusy, 0);
    chain(m, d, self, r);
  };
  if (d.u16(kernel_data::kCountdown) == 0) return pass_on();
  if (d.u8(kernel_data::kPopUpActive)) {
    d.set16(kernel_data::kCountdown, 0);
    return pass_on();
  }
  if (d.u8(kernel_data::kBusyCount) != 0 || dos_flag(d, kernel_data::kCritErrOffset) != 0 || dos_flag(d, kernel_data::kInDosOffset) != 0) {
    d.set16(kernel_data::kCountdown, uint16_t(d.u16(kernel_data::kCountdown) - 1));
    return pass_on();
  }
  // The clock goes on and the interrupt controller is free before the
  // pop-up starts.
  chain(m, d, self, r);
  try {
    activate(m, d, r);
  } catch (...) {
    d.set8(kernel_data::kTimerBusy, 0);
    throw;
  }
  d.set8(kernel_data::kTimerBusy, 0);
}

void dos_idle(Machine& m, const kernel_data::Data& d, Regs& r) {
  const int self = handler_index(0x28);
  if (d.u16(kernel_data::kCountdown) == 0 || d.u8(kernel_data::kPopUpActive) || dos_flag(d, kernel_data::kCritErrOffset) != 0) {
    chain(m, d, self, r);
    return;
  }
  chain(m, d, self, r);
  activate(m, d, r);
}

void keyboard_services(Machine& m, const kernel_data::Data& d, Regs& r) {
  const int self = handler_index(0x16);
  const uint8_t fn = r.ah();
  if (fn != 0x00 && fn != 0x10) {
    busy_call(m, d, self, r);
    return;
  }
  // Waiting for a key is not being busy: only each test is counted, and
  // between the tests interrupts may come in.
  for (;;) {
    Regs t;
    t.set_ah(uint8_t(fn + 1));
    busy_call(m, d, self, t);
    if (!t.zero()) break;
    m.sti();
    m.wait_point();
  }
  busy_call(m, d, self, r);
}

void absolute_disk(Machine& m, const kernel_data::Data& d, int self, uint16_t save, Regs& r) {
  // These two leave the caller's flags word on the stack, as DOS's own do;
  // the kernel keeps it in its save word meanwhile.
  d.set16(save, r.flags);
  busy_call(m, d, self, r);
}

void request(Machine& m, const kernel_data::Data& d, Regs& r) {
  const int self = handler_index(0xAA);
  if (r.ax != d.u16(kernel_data::kIdWord)) {
    if (prev_of(d, self).seg != 0) chain(m, d, self, r);
    return;
  }
  m.cli();
  if (d.u16(kernel_data::kCountdown) == 0) {
    d.set16(kernel_data::kCountdown, r.cx);
    d.set16(kernel_data::kRequestWord, r.bx);
    r.dx = 0xFFFF;
  } else {
    r.dx = 0;
  }
  m.sti();
}

}  // namespace

int handler_index(uint8_t vector) {
  for (int i = 0; i < kernel_data::kHandlerCount; ++i)
    if (kernel_data::kHooked[i] == vector) return i;
  return -1;
}

void place_handlers(Machine& m, uint16_t seg) {
  kernel_data::Data d{m.mem, seg};
  for (int i = 0; i < kernel_data::kHandlerCount; ++i) {
    const uint8_t v = kernel_data::kHooked[i];
    pc::Routine fn;
    switch (v) {
      case 0x09:
        fn = [seg](Machine& mm, Regs& r) { keyboard(mm, kernel_data::Data{mm.mem, seg}, r); };
        break;
      case 0x08:
        fn = [seg](Machine& mm, Regs& r) { timer(mm, kernel_data::Data{mm.mem, seg}, r); };
        break;
      case 0x28:
        fn = [seg](Machine& mm, Regs& r) { dos_idle(mm, kernel_data::Data{mm.mem, seg}, r); };
        break;
      case 0x16:
        fn = [seg](Machine& mm, Regs& r) { keyboard_services(mm, kernel_data::Data{mm.mem, seg}, r); };
        break;
      case 0x21:
        fn = [seg, i](Machine& mm, Regs& r) { chain(mm, kernel_data::Data{mm.mem, seg}, i, r); };
        break;
      case 0x25:
      case 0x26: {
        const uint16_t save = uint16_t(kernel_data::kFlagSave + (v - 0x25) * 2);
        fn = [seg, i, save](Machine& mm, Regs& r) { absolute_disk(mm, kernel_data::Data{mm.mem, seg}, i, save, r); };
        break;
      }
      case 0xAA:
        fn = [seg](Machine& mm, Regs& r) { request(mm, kernel_data::Data{mm.mem, seg}, r); };
        break;
      default:  // 10h, 13h, 14h, 17h
        fn = [seg, i](Machine& mm, Regs& r) { busy_call(mm, kernel_data::Data{mm.mem, seg}, i, r); };
        break;
    }
    char name[32];
    std::snprintf(name, sizeof name, "kernel INT %02Xh", v);
    m.place_routine(FarPtr(seg, kernel_data::handler(i)), name, std::move(fn));
    d.set_far(uint16_t(kernel_data::handler(i) + kernel_data::kPrevSlot), FarPtr(0xFFFF, 0xFFFF));
  }
  m.place_routine(FarPtr(seg, kernel_data::kPopUpEntry), "kernel pop-up entry",
                  [seg](Machine& mm, Regs& r) { Kernel(mm, seg).pop_up_entry(r); });
}

}  // namespace resident
