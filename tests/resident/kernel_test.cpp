// Installation check, hot key, safe pop-up and removal of a resident copy
// that does not swap.
#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/dos_api.h"
#include "resident/handlers.h"
#include "lambda_program.h"
#include "resident_fixture.h"

namespace {

using namespace keys;
namespace kernel_data = resident::kernel_data;

TEST_F(ResidentTest, CopiesFindEachOtherAtTheFixedPlace) {
  boot();
  // /NOS keeps the copy in memory so its arena can be read directly.
  ASSERT_EQ(run("COUNTER", " /NOS"), 0);
  ASSERT_TRUE(resident_now());
  const uint16_t seg = o->seg, psp = o->psp;
  const pc::FarPtr arena(uint16_t(psp - 1), 0);
  std::string id(16, '\0');
  // The identification sits 3280 bytes after the arena header with its first two characters
  // complemented and the rest plain; the copy's handle word follows 16 bytes later, at 3296.
  m->mem.read_block(arena + 3280, id.data(), 16);
  EXPECT_EQ(uint8_t(id[0]), uint8_t(~'C'));
  EXPECT_EQ(uint8_t(id[1]), uint8_t(~'O'));
  EXPECT_EQ(id.substr(2), std::string(counter::kId).substr(2));
  EXPECT_EQ(m->mem.read16(arena + 3296), seg) << "copy handle";

  struct Case {
    std::string id;
    bool found;
  };
  // The comparison covers the shorter of 16 and the string's length: "COUNTER" matches on 7
  // characters, a longer ID on its first 16, and the '?' variant differs in the 16th.
  const Case cases[] = {{counter::kId, true},
                        {std::string(counter::kId) + "more", true},  // 16 characters compared
                        {"COUNTER test ID?", false},
                        {"COUNTER", true}};  // as many characters as the string has
  for (const Case& c : cases) {
    // 0xFFFF, never a valid answer, shows if FINDER did not run; FINDER is registered again each
    // round because its lambda captures this case.
    uint16_t handle = 0xFFFF;
    m->dos().add_program("FINDER", [&] {
      return std::make_unique<LambdaProgram>("FINDER", [&](pc::Machine& mm, const pc::Process& p) {
        resident::Kernel k(mm, p);
        k.start(p.psp);
        handle = k.find_installed_copy(c.id);
        return 0;
      }, 8192);
    });
    run("FINDER");
    EXPECT_EQ(handle, c.found ? seg : 0) << c.id;
  }

  // The copy itself is never reported, and a second copy refuses.
  EXPECT_EQ(run("COUNTER", " /NOS /FORCE"), 1);
  // /FORCE gets past the check, but set_pop_up then fails with error 111, so main returns 1
  // without staying resident.
  EXPECT_NE(o->messages.find("not installed, error 111"), std::string::npos) << o->messages;
  EXPECT_EQ(run("COUNTER", " /NOS"), 1);
  EXPECT_NE(o->messages.find("already installed"), std::string::npos);
}

TEST_F(ResidentTest, HotKeyIsTheExactShiftStateAndAMakeCode) {
  struct Case {
    const char* what;
    std::deque<Step> steps;
    int pop_ups;
    std::string log;
  };
  // Only the exact hot key pops up and is swallowed, so KEYECHO logs just the later keys; with
  // Shift added or Alt alone, no pop-up comes and the C key is logged.
  const std::vector<Case> cases = {
      {"hot key, swallowed", {key(kHot), tick(), key(kA), key(kCtrlZ)}, 1, "61 1E\r\n1A 2C\r\n"},
      {"Ctrl+Alt+Shift+C", {key(kHotShift), tick(2), key(kCtrlZ)}, 0, "00 2E\r\n1A 2C\r\n"},
      {"Alt+C", {key(kAltC), tick(2), key(kCtrlZ)}, 0, "00 2E\r\n1A 2C\r\n"},
  };
  for (const Case& c : cases) {
    // Each case boots again with a new observer, since pop-up counts accumulate.
    o = std::make_shared<counter::Observer>();
    boot();
    run("COUNTER", " /NOS");
    run("KEYECHO", "", c.steps);
    EXPECT_EQ(o->pop_ups, c.pop_ups) << c.what;
    EXPECT_EQ(log(), c.log) << c.what;
  }
}

TEST_F(ResidentTest, HotKeyDuringAPopUpDoesNothing) {
  boot();
  run("COUNTER", " /NOS");
  bool key_seen = true;
  // Only the first pop-up presses the hot key inside itself; key_seen comes from the zero flag of
  // the last of four INT 16h AH=01h checks.
  o->during = [&](pc::Machine& mm, resident::Kernel&) {
    if (o->pop_ups > 1) return;
    mm.press_key(kHot);
    mm.add_ticks(2);
    pc::Regs r;
    for (int i = 0; i < 4; ++i) {
      r.ax = 0x0100;
      mm.interrupt(0x16, r);
    }
    key_seen = !r.zero();
  };
  run("KEYECHO", "", {key(kHot), tick(), tick(5), key(kCtrlZ)});
  EXPECT_FALSE(key_seen) << "the pop-up does not get the hot key";
  EXPECT_EQ(o->pop_ups, 1) << "the request it raised was dropped";
}

TEST_F(ResidentTest, WaitingInTheBiosPopsUpAtOnceBusyInDosWaitsForIdle) {
  boot();
  run("COUNTER", " /NOS");
  // KEYECHO waits in INT 16h: the first tick after the hot key.
  uint32_t ticks_at = 0;
  o->during = [&](pc::Machine& mm, resident::Kernel&) { ticks_at = mm.bios().ticks(); };
  const uint32_t before = m->bios().ticks();
  run("KEYECHO", "", {key(kHot), tick(), key(kCtrlZ)});
  EXPECT_EQ(o->pop_ups, 1);
  // KEYECHO waits in the BIOS, so the pop-up starts on the first tick after the hot key.
  EXPECT_EQ(ticks_at, before + 1);
  // DOSWAIT waits inside DOS: InDOS is set, so the pop-up comes from
  // DOS's idle call, with no tick needed.
  uint8_t indos = 0;
  o->during = [&](pc::Machine& mm, resident::Kernel&) {
    ticks_at = mm.bios().ticks();
    indos = mm.dos().indos();
  };
  const uint32_t before2 = m->bios().ticks();
  run("DOSWAIT", "", {key(kHot), key(kA), key(kCtrlZ)});
  EXPECT_EQ(o->pop_ups, 2);
  // Same tick count as before: the pop-up came from the idle call while InDOS was 1, without a
  // tick.
  EXPECT_EQ(ticks_at, before2);
  EXPECT_EQ(indos, 1);

  // A program busy inside DOS (InDOS set, no idle calls) for some ticks.
  struct Case {
    int busy_ticks;
    int pop_ups;
  };
  // The request survives 17 busy ticks but not 18; after InDOS is cleared one more tick gives it
  // its chance.
  for (const Case& c : {Case{10, 1}, Case{17, 1}, Case{18, 0}, Case{30, 0}}) {
    o = std::make_shared<counter::Observer>();
    boot();
    run("COUNTER", " /NOS");
    // BUSY sets the InDOS byte directly and ticks with polls, so DOS makes no idle calls during
    // that time.
    add_lambda(*m, "BUSY", [&](pc::Machine& mm, const pc::Process&) {
      mm.press_key(kHot);
      mm.poll();
      const pc::FarPtr flag = mm.dos().indos_address();
      mm.mem.write8(flag, 1);
      for (int i = 0; i < c.busy_ticks; ++i) {
        mm.add_ticks(1);
        mm.poll();
      }
      mm.mem.write8(flag, 0);
      mm.add_ticks(1);
      mm.poll();
      return 0;
    });
    run("BUSY");
    EXPECT_EQ(o->pop_ups, c.pop_ups) << c.busy_ticks << " busy ticks";
  }
}

TEST_F(ResidentTest, RequestInterruptAnswersAndPassesOtherCallsOn) {
  boot();
  int others = 0;
  const pc::FarPtr before(0x9000, 0);
  // An earlier INT AAh owner, set before COUNTER installs, counts the calls the kernel passes on.
  m->place_routine(before, "earlier AAh owner", [&](pc::Machine&, pc::Regs&) { ++others; });
  m->set_vector(0xAA, before);
  ASSERT_EQ(run("COUNTER", " /EMS"), 0);
  resident::Kernel k(*m, o->seg);
  pc::Regs r;
  auto request = [&](uint16_t ax, uint16_t bx, uint16_t cx) {
    r = pc::Regs();
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = 0x1234;
    m->interrupt(0xAA, r);
    return r.dx;
  };
  // The first request is accepted, a second while one is pending is refused with 0, and a call
  // with another AX goes to the earlier owner, leaving DX at 0x1234.
  EXPECT_EQ(request(counter::kHotKey, 7, 5), 0xFFFF);
  EXPECT_EQ(request(counter::kHotKey, 9, 5), 0x0000) << "one pending already";
  EXPECT_EQ(request(0x1234, 1, 5), 0x1234);
  EXPECT_EQ(others, 1);
  // The request lapses after its countdown of busy ticks ...
  const pc::FarPtr flag = m->dos().indos_address();
  // Five busy ticks against a countdown of 5 let the first request lapse.
  m->mem.write8(flag, 1);
  for (int i = 0; i < 5; ++i) {
    m->add_ticks(1);
    m->poll();
  }
  m->mem.write8(flag, 0);
  EXPECT_EQ(request(counter::kHotKey, 1, 90), 0xFFFF) << "the old one lapsed";
  // ... and a hot key overwrites a pending request, removal included,
  // with word 0.
  m->press_key(kHot);
  m->poll();
  m->add_ticks(1);
  m->poll();
  ASSERT_EQ(o->requests.size(), 1u);
  EXPECT_EQ(o->requests[0], 0);
  EXPECT_EQ(blocks_owned(o->psp), 1) << "still resident";
}

TEST_F(ResidentTest, RemovalPutsEverythingBackOrLeavesItAsItWas) {
  boot();
  pc::FarPtr original[kernel_data::kHandlerCount];
  // Vectors are saved before installing so removal can be checked against them.
  for (int i = 0; i < kernel_data::kHandlerCount; ++i) original[i] = m->vector(kernel_data::kHooked[i]);
  run("COUNTER", " /NOS");
  const uint16_t psp = o->psp, seg = o->seg;
  const pc::FarPtr timer_handler = m->vector(0x08);
  EXPECT_EQ(timer_handler, resident::Kernel::handler_address(seg, resident::handler_index(0x08)));

  // Refused: a program hooked INT 09h after the copy.
  run("HOOK", " 09");
  pc::FarPtr hooked[256];
  for (int v = 0; v < 256; ++v) hooked[v] = m->vector(uint8_t(v));
  run("COUNTER", " /R");
  EXPECT_NE(o->messages.find("not removed"), std::string::npos);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(m->vector(uint8_t(v)), hooked[v]) << v;
  EXPECT_EQ(blocks_owned(psp), 2);

  // Accepted where nothing came after it.
  boot();
  run("COUNTER", " /NOS");
  const uint16_t psp2 = o->psp;
  const pc::FarPtr keyboard = m->vector(0x09);
  run("COUNTER", " /R");
  EXPECT_NE(o->messages.find("removed"), std::string::npos) << o->messages;
  for (int i = 0; i < kernel_data::kHandlerCount; ++i) {
    // INT AAh is left out of this comparison.
    if (kernel_data::kHooked[i] != 0xAA) {
      EXPECT_EQ(m->vector(kernel_data::kHooked[i]), original[i]) << int(kernel_data::kHooked[i]);
    }
  }
  EXPECT_EQ(blocks_owned(psp2), 0);
  EXPECT_TRUE(m->dos().arena_ok());
  run("COUNTER", " /R");
  EXPECT_NE(o->messages.find("not installed"), std::string::npos) << "the identification is gone";
  // A vector left pointing at the removed copy faults.
  m->set_vector(0x09, keyboard);
  EXPECT_THROW(m->interrupt(0x09), pc::MachineFault);
}

TEST_F(ResidentTest, BreakKeysAndCriticalErrorsAreTrappedInAPopUp) {
  boot();
  run("COUNTER", " /NOS");
  uint16_t breaks = 0, error = 0, open_error = 0;
  uint16_t first_key = 0xFFFF;
  o->during = [&](pc::Machine& mm, resident::Kernel& k) {
    {
      // The break trap is scoped so it is gone before the critical error trap is made; INT 09h,
      // 1Bh and 24h are checked afterwards against their values before the pop-up.
      const resident::BreakKeyTrap trap(k);
      mm.press_key(pc::KeyPress{0x2E, 0x03, pc::kCtrl});
      mm.press_key(pc::KeyPress{0x46, 0, pc::kCtrl});
      for (int i = 0; i < 4; ++i) mm.poll();
      // Ctrl+C is swallowed and counted; Ctrl+Break is counted too, and its word 0 from the BIOS
      // is the only key in the buffer; 0xFFFF stands for an empty buffer.
      first_key = mm.bios().buffer_empty() ? 0xFFFF : mm.bios().buffer_take();
      breaks = k.break_count();
    }
    const resident::CriticalErrorTrap trap(k);
    k.set_error(0);
    // The kernel error is cleared first so any value comes from the trap, which answers Ignore and
    // records kErrCriticalTrapped.
    error = mm.dos().critical_error(pc::doserr::kWriteFault, true) == pc::Dos::kIgnore ? k.error() : 0;
    uint16_t h = 0;
    open_error = pc::dos::open(mm, "A:\\NONE", pc::dos::kRead, h);
  };
  const pc::FarPtr v09 = m->vector(0x09), v1b = m->vector(0x1B), v24 = m->vector(0x24);
  run("KEYECHO", "", {key(kHot), tick(), key(kCtrlZ)});
  EXPECT_EQ(breaks, 2) << "Ctrl+C swallowed and counted; Ctrl+Break too";
  EXPECT_EQ(first_key, 0x0000) << "only the BIOS's Ctrl+Break word reached the buffer";
  EXPECT_EQ(error, kernel_data::kErrCriticalTrapped);
  EXPECT_NE(open_error, 0);
  EXPECT_EQ(m->vector(0x09), v09);
  EXPECT_EQ(m->vector(0x1B), v1b);
  EXPECT_EQ(m->vector(0x24), v24);
}

}  // namespace

namespace {

using namespace keys;

// A pop-up begun from DOS's idle call (InDOS set) that polls the keyboard
// the way the capture pop-up does still gets its keys and ticks; only the
// key press reaches the kernel, the release goes on to the BIOS.
TEST_F(ResidentTest, PopUpFromDosIdlePollsTheKeyboard) {
  boot();
  std::vector<uint8_t> scans;
  const pc::FarPtr bios09 = m->vector(0x09);
  const pc::FarPtr spy(0x9000, 0);
  // The spy records each port 60h byte, then chains to the BIOS; being set before COUNTER, it sits
  // behind the kernel's handler.
  m->place_routine(spy, "INT 09h spy", [&, bios09](pc::Machine& mm, pc::Regs& r) {
    scans.push_back(mm.in8(0x60));
    mm.call_far(bios09, r);
  });
  m->set_vector(0x09, spy);
  run("COUNTER", " /NOS");
  uint16_t got = 0;
  o->during = [&](pc::Machine& mm, resident::Kernel&) {
    pc::Regs r;
    // Up to 100 AH=01h checks wait for a key; AH=00h then takes it.
    for (int i = 0; i < 100; ++i) {
      r.ax = 0x0100;
      mm.interrupt(0x16, r);
      if (!r.zero()) break;
    }
    r.ax = 0x0000;
    mm.interrupt(0x16, r);
    got = r.ax;
  };
  run("DOSWAIT", "", {key(kHot), key(kA), key(pc::KeyPress{0x30, 'b', 0}), key(kCtrlZ)});
  EXPECT_EQ(o->pop_ups, 1);
  EXPECT_EQ(got, 0x1E61);
  // The pop-up took the A key, so DOSWAIT logs only the two keys after it.
  EXPECT_EQ(log(), "62 00\r\n1A 00\r\n");
  ASSERT_GE(scans.size(), 2u);
  // The spy's first byte is the hot key's release (make code with bit 7 set): the kernel kept the
  // make code.
  EXPECT_EQ(scans[0], 0x2E | 0x80) << "the hot key's make code stopped at the kernel, its release went on";
}

// DOS 2.x: the critical error flag is found by the code around DOS's
// INT 28h call, and the kernel's get/set PSP calls run with it raised.
TEST_F(ResidentTest, Dos2FlagFoundAndRaisedAroundPspCalls) {
  // Only DOS 2.11 expects the flag raised during PSP calls; DOS 3.30 expects it clear.
  for (const auto& [major, minor] : {std::pair{2, 11}, std::pair{3, 30}}) {
    o = std::make_shared<counter::Observer>();
    boot(pc::MachineConfig{.dos_major = uint8_t(major), .dos_minor = uint8_t(minor)});
    std::vector<int> flag_in_psp_calls;
    const pc::FarPtr dos21 = m->vector(0x21);
    const pc::FarPtr spy(0x9000, 0);
    // The spy reads the critical error byte at each AH=50h or 51h call.
    m->place_routine(spy, "INT 21h spy", [&, dos21](pc::Machine& mm, pc::Regs& r) {
      if (r.ah() == 0x50 || r.ah() == 0x51)
        flag_in_psp_calls.push_back(mm.mem.read8(mm.dos().critical_error_address()));
      mm.call_far(dos21, r);
    });
    m->set_vector(0x21, spy);
    run("COUNTER", " /DISK");
    // The kernel's data holds the segment and offset of the flag it found; they must equal DOS's
    // own address.
    const resident::kernel_data::Data d{m->mem, o->seg};
    EXPECT_EQ(pc::FarPtr(d.u16(resident::kernel_data::kDosSeg), d.u16(resident::kernel_data::kCritErrOffset)),
              m->dos().critical_error_address());
    flag_in_psp_calls.clear();
    run("KEYECHO", "", {key(kHot), tick(), key(kCtrlZ)});
    EXPECT_EQ(o->pop_ups, 1);
    ASSERT_FALSE(flag_in_psp_calls.empty());
    for (int f : flag_in_psp_calls) EXPECT_EQ(f, major == 2 ? 1 : 0) << "DOS " << major;
  }
}

}  // namespace
