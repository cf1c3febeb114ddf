/*
 * COUNTER's main either refuses (a copy exists), removes a copy (/R), or installs one. Installing
 * optionally allocates memory and enables swapping, zeroes a count word in its image, places a
 * pop-up routine and registers the hot key before staying resident. The pop-up routine builds its
 * own Kernel from the image segment and reads the pending request. It then raises the count word
 * in machine memory and copies each result into the shared Observer, which outlives the program
 * object.
 */
#include "counter_program.h"

#include "pc/dos.h"
#include "pc/dos_api.h"

namespace counter {

namespace {
// Each message goes both to the observer's log, which tests search, and to the screen through DOS;
// only the screen copy gets CR LF.
void say(pc::Machine& m, Observer& o, const std::string& s) {
  o.messages += s + "\n";
  pc::dos::print(m, s + "\r\n");
}
}  // namespace

int Program::main(pc::Machine& m, const pc::Process& p) {
  resident::Kernel k(m, p);
  k.start(p.psp);
  o_->seg = p.image_seg;
  o_->psp = p.psp;
  const std::string& tail = p.tail;
  auto has = [&](const char* sw) { return tail.find(sw) != std::string::npos; };
  const uint16_t id_word = kHotKey;

  if (!has("/R") && !has("/FORCE") && k.find_installed_copy(kId) != 0) {
    say(m, *o_, "already installed");
    return 1;
  }
  if (has("/R")) {
    const uint16_t copy = k.find_installed_copy(kId);
    if (copy == 0) {
      say(m, *o_, "not installed");
      return 1;
    }
    // With INT AAh set, removal is asked of the resident copy as a request with BX 1 and a
    // countdown of 90 in CX; DX 0xFFFF means it was accepted.
    if (pc::dos::get_vector(m, 0xAA).seg != 0) {
      resident::CallRegs r{.ax = id_word, .bx = 1, .cx = 90};
      k.call_interrupt(0xAA, r);
      say(m, *o_, r.dx == 0xFFFF ? "removal requested" : "request refused");
      return 0;
    }
    say(m, *o_, k.remove_resident_copy(copy) ? "removed" : "not removed");
    return 0;
  }
  // Only the first /A= is used and only one digit after it; each block gets its own fill byte,
  // 0xA0 plus its index.
  for (size_t at = tail.find("/A="); at != std::string::npos && at + 3 < tail.size();) {
    const int n = tail[at + 3] - '0';
    for (int i = 0; i < n; ++i) {
      uint16_t seg = 0, largest = 0;
      pc::dos::allocate(m, 64, seg, largest);
      m.mem.fill(uint32_t(seg) << 4, uint8_t(0xA0 + i), 64 * 16);
    }
    break;
  }
  if (!has("/NOS")) {
    bool ok = false;
    // By default EMS is tried first and disk only if that fails; /DISK or /EMS leaves one medium.
    if (!has("/DISK")) ok = k.enable_ems_swapping(id_word);
    if (!ok && !has("/EMS")) ok = k.enable_disk_swapping(kSwapFile, id_word);
    if (!ok) say(m, *o_, "no swapping, error " + std::to_string(k.error()));
  }
  // The count starts at 0 at each install, so the first pop-up records 1.
  m.mem.write16(pc::FarPtr(p.image_seg, kCountAt), 0);
  const uint16_t seg = p.image_seg;
  std::shared_ptr<Observer> o = o_;
  m.place_routine(pc::FarPtr(seg, kPopUpAt), "COUNTER pop-up", [seg, o](pc::Machine& mm, pc::Regs&) {
    resident::Kernel pk(mm, seg);
    const uint16_t request = pk.get_pop_up_request();
    o->requests.push_back(request);
    if (request == 1) {
      pk.remove_resident_copy(0);
      pk.end_pop_up();
    }
    const pc::FarPtr count(seg, kCountAt);
    // The count lives in the image, not the observer, so swapping must carry it between pop-ups.
    mm.mem.write16(count, uint16_t(mm.mem.read16(count) + 1));
    ++o->pop_ups;
    o->counts.push_back(mm.mem.read16(count));
    if (o->during) o->during(mm, pk);
    pk.end_pop_up();
  });
  k.set_pop_up(kHotKey, kId, pc::FarPtr(seg, kPopUpAt));
  if (k.error() != 0) {
    say(m, *o_, "not installed, error " + std::to_string(k.error()));
    return 1;
  }
  if (has("/EARLY")) {
    // A hot key and ticks while the program is still on its way to staying
    // resident.
    m.press_key(pc::KeyPress{0x2E, 0, pc::kCtrl | pc::kAlt});
    m.add_ticks(3);
    for (int i = 0; i < 4; ++i) m.poll();
    pc::Regs r;
    m.interrupt(0x28, r);
  }
  say(m, *o_, "installed");
  k.stay_resident(kId);
}

void install(pc::Machine& m, std::shared_ptr<Observer> o) {
  m.dos().add_program("COUNTER", [o] { return std::make_unique<Program>(o); });
}

}  // namespace counter
