#include "resident/utility.h"

#include <algorithm>
#include <cctype>

#include "pc/bios.h"
#include "pc/dos_api.h"
#include "pc/layout.h"

namespace resident {

namespace {

// What a removal request asks for and how long it stays pending.
constexpr uint16_t kRemovalRequest = 1;
constexpr uint16_t kRequestTicks = 90;
// Put in DX before a request: a copy that takes the request answers
// FFFFh, one already busy with a request 0000h; this value back means no
// copy with that identification word listened.
constexpr uint16_t kNoAnswer = 0x5A5A;

void say(pc::Machine& m, std::string_view text, bool line_end = true) {
  pc::dos::print(m, std::string(text) + (line_end ? "\r\n" : ""));
}

void beep(pc::Machine& m) {
  pc::Regs r;
  r.set_ah(0x0E);
  r.set_al(0x07);
  m.interrupt(0x10, r);
}

// One timer tick, waited for at a poll point: a resident copy may pop up.
void wait_tick(pc::Machine& m) {
  const pc::FarPtr ticks(pc::layout::kBiosDataSeg, pc::layout::bda::kTicks);
  const uint8_t last = m.mem.read8(ticks);
  for (int spins = 0; m.mem.read8(ticks) == last && spins < 1000; ++spins) m.wait_point(pc::Wait::time);
}

bool request_pending(pc::Machine& m, uint16_t handle) {
  const kernel_data::Data d{m.mem, handle};
  return d.u16(kernel_data::kCountdown) != 0 || d.u8(kernel_data::kPopUpActive) != 0;
}

}  // namespace

namespace {

enum class Answer { taken, busy, none };

Answer ask_removal(Kernel& k, uint16_t id_word) {
  CallRegs r{.ax = id_word, .bx = kRemovalRequest, .cx = kRequestTicks, .dx = kNoAnswer};
  k.call_interrupt(0xAA, r);
  if (r.dx == 0xFFFF) return Answer::taken;
  return r.dx == 0 ? Answer::busy : Answer::none;
}

}  // namespace

bool remove_copy(pc::Machine& m, Kernel& k, std::string_view id, uint16_t id_word, uint16_t handle) {
  Answer answer = pc::dos::get_vector(m, 0xAA).seg != 0 ? ask_removal(k, id_word) : Answer::none;
  // A copy busy with another request (a hot key, say) gets ours when that
  // one has ended, within our own countdown.
  for (int waited = 0; answer == Answer::busy; ++waited) {
    if (waited >= kRequestTicks) return false;
    wait_tick(m);
    if (k.find_installed_copy(id) == 0) return true;
    answer = ask_removal(k, id_word);
  }
  if (answer == Answer::taken) {
    // The copy removes itself at its next pop-up, or refuses, or the
    // request lapses; each ends the request.
    for (int waited = 0; waited <= kRequestTicks + 1; ++waited) {
      if (k.find_installed_copy(id) == 0) return true;
      if (!request_pending(m, handle)) break;
      wait_tick(m);
    }
    return k.find_installed_copy(id) == 0;
  }
  // Nobody listened: only a copy without swapping can go directly, as a
  // swapping copy's memory and swap image are its own to give back.
  if (kernel_data::Data{m.mem, handle}.u8(kernel_data::kSwapMode) != 0) return false;
  return k.remove_resident_copy(handle) != 0;
}

int run_utility(pc::Machine& m, const pc::Process& p, const UtilityValues& v,
                const std::function<bool()>& allocate, pc::FarPtr pop_up) {
  Kernel k(m, p);
  k.start(p.psp);
  if (v.allocate_before_banner && !allocate()) {
    say(m, kMsgNoMemory);
    return 0;
  }
  say(m, v.banner);
  say(m, v.notice);
  if (!v.allocate_before_banner && !allocate()) {
    say(m, kMsgNoMemory);
    return 0;
  }
  std::string tail = p.tail;
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  auto has = [&](std::string_view option) { return tail.find(option) != std::string::npos; };

  const uint16_t handle = k.find_installed_copy(v.banner);
  if (has("/R")) {
    if (handle == 0) say(m, kMsgNotInstalled);
    else say(m, remove_copy(m, k, v.banner, v.hot_key, handle) ? kMsgUninstalled : kMsgRefused);
    return 0;
  }
  if (handle != 0) {
    if (v.beep_when_installed) beep(m);
    say(m, kMsgAlready, false);
    say(m, v.prompt);
    return 0;
  }
  std::string_view status;
  if (has("/NOS")) status = kMsgNoSwapping;
  else if (k.enable_ems_swapping(v.hot_key)) status = kMsgEms;
  else if (k.enable_disk_swapping(v.swap_file, v.hot_key)) status = kMsgDisk;
  say(m, kMsgInstalled, false);
  say(m, status);
  say(m, v.prompt);
  k.set_pop_up(v.hot_key, v.banner, pop_up);
  k.stay_resident(v.banner);
}

int read_pop_up_key(pc::Machine& m) {
  for (;;) {
    pc::Regs t;
    t.set_ah(0x01);
    m.interrupt(0x16, t);
    if (!t.zero()) break;
    m.wait_point(pc::Wait::key);
  }
  pc::Regs r;
  r.set_ah(0x00);
  m.interrupt(0x16, r);
  return r.al() != 0 ? r.al() : -int(r.ah());
}

}  // namespace resident
