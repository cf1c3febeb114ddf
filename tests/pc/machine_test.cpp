/*
 * Tests the emulated machine beneath DOS: host routines placed at far addresses and reached
 * through interrupt vectors, the interrupt flag, timer ticks delivered at poll points, the BIOS
 * keyboard and video services, the EMS driver, and the wrapping copy in Memory. Each test builds
 * its own Machine or Memory and drives it through its methods or through INT calls with a Regs
 * block. It then checks registers, memory and counters. A Driver's idle callback stands in for
 * time passing and keys being typed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios.h"
#include "pc/ems.h"
#include "pc/layout.h"
#include "pc/machine.h"

namespace {

TEST(Routines, CallThroughVectorRunsTheRoutine) {
  pc::Machine m;
  int calls = 0;
  pc::FarPtr at(0x2000, 0x0010);
  // The callable placed at 2000:0010 runs when INT 60h goes through the vector, and the AX it sets
  // comes back in the caller's Regs.
  m.place_routine(at, "test", [&](pc::Machine&, pc::Regs& r) {
    ++calls;
    r.ax = 0x1234;
  });
  m.set_vector(0x60, at);
  pc::Regs r;
  m.interrupt(0x60, r);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.ax, 0x1234);
}

// A vector left pointing at memory with no routine (freed, overwritten or
// never set up) stops the machine, naming the vector and the address.
TEST(Routines, CallIntoMemoryWithoutRoutineFaults) {
  struct Case {
    const char* what;
    std::function<void(pc::Machine&)> setup;
  };
  const pc::FarPtr at(0x3000, 0x0020);
  // Each case leaves INT 61h pointing at 3000:0020 with no usable routine. The overwritten case
  // shows that a routine is known by the bytes at its address, so filling 4 of them with 90h is
  // enough to lose it.
  std::vector<Case> cases = {
      {"never set up", [&](pc::Machine& m) { m.set_vector(0x61, at); }},
      {"released", [&](pc::Machine& m) {
         m.place_routine(at, "gone", [](pc::Machine&, pc::Regs&) {});
         m.release_routine(at);
         m.set_vector(0x61, at);
       }},
      {"overwritten", [&](pc::Machine& m) {
         m.place_routine(at, "clobbered", [](pc::Machine&, pc::Regs&) {});
         m.mem.fill(at.linear(), 0x90, 4);
         m.set_vector(0x61, at);
       }},
  };
  for (const Case& c : cases) {
    pc::Machine m;
    c.setup(m);
    pc::Regs r;
    try {
      m.interrupt(0x61, r);
      ADD_FAILURE() << c.what << ": no fault";
    } catch (const pc::MachineFault& f) {
      std::string msg = f.what();
      EXPECT_NE(msg.find("INT 61h"), std::string::npos) << c.what << ": " << msg;
      EXPECT_NE(msg.find("3000:0020"), std::string::npos) << c.what << ": " << msg;
    }
  }
}

TEST(Routines, InterruptClearsAndRestoresTheInterruptFlag) {
  pc::Machine m;
  bool inside = true;
  pc::FarPtr at(0x2000, 0);
  // Records IF as seen inside the routine; IF was set with sti before the call.
  m.place_routine(at, "probe", [&](pc::Machine& mm, pc::Regs&) { inside = mm.interrupts_enabled(); });
  m.set_vector(0x62, at);
  m.sti();
  m.interrupt(0x62);
  EXPECT_FALSE(inside);
  EXPECT_TRUE(m.interrupts_enabled());
}

TEST(Timer, TicksArriveOnlyAtPollPointsWithInterruptsEnabled) {
  pc::Machine m;
  m.add_ticks(3);
  m.cli();
  // Three ticks are pending but IF is clear, so this poll delivers none.
  m.poll();
  EXPECT_EQ(m.bios().ticks(), 0u);
  m.sti();
  // Once IF is set, the polls deliver all three ticks. The test does not depend on how many arrive
  // per poll.
  for (int i = 0; i < 5; ++i) m.poll();
  EXPECT_EQ(m.bios().ticks(), 3u);
}

// A program pausing with a key unread in the BIOS buffer and more typed
// behind it: the driver must still be asked for time, or the pause never
// ends.
TEST(Timer, AWaitForTimeGoesOnWhileKeysQueueBehindAnUnreadOne) {
  struct CountingDriver : pc::Driver {
    // Every idle call adds one tick, so each wait that reaches the driver moves time on.
    void idle(pc::Machine& m, pc::Wait) override {
      ++calls;
      m.add_ticks(1);
    }
    int calls = 0;
  } driver;
  pc::Machine m;
  m.set_driver(&driver);
  // Three keys are typed. One goes into the BIOS buffer and stays unread, and the other two wait
  // behind it.
  for (uint8_t scan : {0x1E, 0x30, 0x2E}) m.press_key(pc::KeyPress{scan, 'a', 0});
  const uint32_t start = m.bios().ticks();
  // The loop waits at most 20 times and stops once two ticks have passed. If the driver were never
  // asked, the ticks would never reach start+2.
  for (int i = 0; i < 20 && m.bios().ticks() < start + 2; ++i) m.wait_point(pc::Wait::time);
  EXPECT_EQ(m.bios().ticks(), start + 2);
  EXPECT_GT(driver.calls, 0);
  EXPECT_EQ(m.keys_pending(), 2u) << "the keys behind stay queued";
}

TEST(Keyboard, ShiftStateHoldsWhileTheKeyIsRead) {
  pc::Machine m;
  m.press_key(pc::KeyPress{0x2E, 0, pc::kCtrl | pc::kAlt});
  m.poll();
  pc::Regs r;
  r.ax = 0x0200;
  m.interrupt(0x16, r);
  // AH=02h returns the shift flags, whose low four bits hold Ctrl and Alt for the key just polled
  // in.
  EXPECT_EQ(r.al() & 0x0F, pc::kCtrl | pc::kAlt);
  r.ax = 0x0000;
  m.interrupt(0x16, r);
  // AH=00h returns scan code 2Eh in AH and character 0 in AL.
  EXPECT_EQ(r.ax, 0x2E00);
  // Still held while the program looks at the key it read ...
  r.ax = 0x0200;
  m.interrupt(0x16, r);
  EXPECT_EQ(r.al() & 0x0F, pc::kCtrl | pc::kAlt);
  // ... and let go once it finds no further key.
  r.ax = 0x0100;
  m.interrupt(0x16, r);
  EXPECT_TRUE(r.zero());
  r.ax = 0x0200;
  m.interrupt(0x16, r);
  EXPECT_EQ(r.al() & 0x0F, 0);
}

TEST(Keyboard, ExtendedKeysOfTheBiosOwnCodesReachTheBuffer) {
  // Codes of 80h and above are the BIOS's own: the keyboard sends the
  // key's make code, which bit 7 set would turn into a release.
  struct Case {
    const char* name;
    pc::KeyPress key;
    uint8_t make;
  };
  const Case cases[] = {
      {"A", {0x1E, 'a', 0}, 0x1E},
      {"Alt+1", {0x78, 0, pc::kAlt}, 0x02},
      {"Shift+F1", {0x54, 0, pc::kLeftShift}, 0x3B},
      {"Alt+F10", {0x71, 0, pc::kAlt}, 0x44},
      {"Ctrl+Home", {0x77, 0, pc::kCtrl}, 0x47},
      {"Alt+9", {0x80, 0, pc::kAlt}, 0x0A},
      {"Alt+0", {0x81, 0, pc::kAlt}, 0x0B},
      {"Ctrl+PgUp", {0x84, 0, pc::kCtrl}, 0x49},
      {"F12", {0x86, 0, 0}, 0x58},
      {"Ctrl+Tab", {0x94, 0, pc::kCtrl}, 0x0F},
      {"Alt+Left", {0x9B, 0, pc::kAlt}, 0x4B},
      {"Alt+Tab", {0xA5, 0, pc::kAlt}, 0x0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine m;
    m.press_key(c.key);
    m.poll();
    // After the poll, port 60h holds the key's release, which is the make code with bit 7 set. For
    // example, Alt+9 with BIOS code 80h shows make 0Ah and release 8Ah.
    EXPECT_EQ(m.in8(0x60), c.make | 0x80) << "the release of the key last";
    pc::Regs r;
    r.ax = 0x0100;
    m.interrupt(0x16, r);
    ASSERT_FALSE(r.zero());
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    // AH=01h first confirms that a key is waiting. AH=00h then returns the BIOS code in AH and the
    // character in AL, 8000h for Alt+9.
    EXPECT_EQ(r.ax, c.key.scan << 8 | c.key.ch);
  }
}

TEST(Video, TeletypeWrapsAndScrollsAtTheBottom) {
  pc::Machine m;
  pc::Bios& b = m.bios();
  // The cursor starts two columns from the right edge of the bottom row. x lands at column 78 and
  // y at 79, which wraps and scrolls. z lands at row 24 column 0, leaving the cursor at column 1.
  b.set_cursor(0, 24, 78);
  for (char c : std::string("xyz")) b.teletype(uint8_t(c));
  int row, col;
  b.cursor(0, row, col);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 1);
  // x and y ended row 24, which scrolled up to row 23.
  EXPECT_EQ(m.mem.read8(b.cell_address(0, 23, 78)), 'x');
  EXPECT_EQ(m.mem.read8(b.cell_address(0, 24, 0)), 'z');
}

TEST(Ems, PagesKeepTheirContentsAcrossMappings) {
  pc::Machine m(pc::MachineConfig{.ems_kb = 64});
  // With EMS configured, the driver name sits at offset 0Ah of the driver segment.
  EXPECT_EQ(m.mem.read_asciiz(pc::FarPtr(pc::layout::kEmsDriverSeg, 0x0A), 8), "EMMXXXX0");
  pc::Regs r;
  // AH=43h allocates BX=2 pages. AH=0 means success, and DX holds the handle.
  r.ax = 0x4300;
  r.bx = 2;
  m.interrupt(0x67, r);
  ASSERT_EQ(r.ah(), 0);
  uint16_t h = r.dx;
  pc::FarPtr frame(pc::layout::kEmsFrameSeg, 0);
  // Each logical page in turn is mapped into physical page 0 and marked with A0h plus its number.
  // Remapping later must show the same bytes.
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(m.ems().map(0, page, h), 0);
    m.mem.write8(frame, uint8_t(0xA0 + page));
  }
  ASSERT_EQ(m.ems().map(0, 0, h), 0);
  EXPECT_EQ(m.mem.read8(frame), 0xA0);
  ASSERT_EQ(m.ems().map(1, 1, h), 0);
  EXPECT_EQ(m.mem.read8(frame + uint16_t(pc::Ems::kPageBytes)), 0xA1);
  // Errors come back in AH.
  struct Case {
    uint16_t ax, bx, dx;
    uint8_t status;
  };
  // With 4 pages in all, asking for 5 gives 87h and asking for 0 gives 89h. Logical page 9 of a
  // 2-page handle gives 8Ah, physical page 4 in AL gives 8Bh, and handle 17 gives 83h.
  for (const Case& c : {Case{0x4300, 5, 0, 0x87}, Case{0x4300, 0, 0, 0x89}, Case{0x4400, 9, h, 0x8A},
                        Case{0x4404, 0, h, 0x8B}, Case{0x4400, 0, 17, 0x83}}) {
    r.ax = c.ax;
    r.bx = c.bx;
    r.dx = c.dx;
    m.interrupt(0x67, r);
    EXPECT_EQ(r.ah(), c.status) << std::hex << "AX=" << c.ax << " BX=" << c.bx;
  }
  // AH=42h reports free pages in BX and the total in DX: 2 of 4 remain after the 2 allocated.
  r.ax = 0x4200;
  m.interrupt(0x67, r);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.dx, 4);
}

TEST(Ems, AbsentWhenSizeIsZero) {
  pc::Machine m(pc::MachineConfig{.ems_kb = 0});
  EXPECT_FALSE(m.ems().present());
  // Without EMS, the driver name is absent from the driver segment.
  EXPECT_NE(m.mem.read_asciiz(pc::FarPtr(pc::layout::kEmsDriverSeg, 0x0A), 8), "EMMXXXX0");
}

}  // namespace

namespace {

// Copies within memory behave as memmove would on a ring of 1 MiB: at the
// end of memory they wrap instead of running past it, and overlaps keep
// the source's bytes.
TEST(Memory, MoveWrapsAtTheEndAndKeepsOverlaps) {
  struct Case {
    const char* what;
    uint32_t to, from;
    size_t n;
  };
  const uint32_t top = pc::Memory::kSize;
  // In the last case the destination starts 100h below the top. Of the 4000h bytes copied, 100h
  // fill the top and 3F00h wrap round to address 0.
  const Case cases[] = {
      {"plain", 0x1000, 0x2000, 300},
      {"overlap forwards", 0x1000, 0x1010, 300},
      {"overlap backwards", 0x1010, 0x1000, 300},
      {"source wraps", 0x2000, top - 100, 300},
      {"destination wraps", top - 10, 0x3000, 64},
      {"both wrap", top - 20, top - 40, 100},
      {"EMS window to the top", top - 0x4000 + 0x3F00, 0x9000, 0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Memory mem;
    std::vector<uint8_t> want(top);
    for (uint32_t i = 0; i < top; ++i) {
      // The pattern mixes i with i>>9, so neighbouring bytes and repeated blocks differ and a
      // misplaced byte shows up.
      want[i] = uint8_t(i * 7 + (i >> 9));
      mem.write8(i, want[i]);
    }
    std::vector<uint8_t> source(c.n);
    // The expected result reads every source byte before writing any, with indices taken modulo
    // the memory size. This is what memmove on a ring gives for overlaps and wraps.
    for (size_t i = 0; i < c.n; ++i) source[i] = want[(c.from + i) % top];
    for (size_t i = 0; i < c.n; ++i) want[(c.to + i) % top] = source[i];
    mem.move(c.to, c.from, c.n);
    for (uint32_t i = 0; i < top; ++i) ASSERT_EQ(mem.read8(i), want[i]) << std::hex << i;
  }
  pc::Memory mem;
  // span gives a direct pointer only for a range that fits below the top. 16 bytes ending at the
  // top fit, 17 would wrap, and even a zero-length range at the top itself gets null.
  EXPECT_NE(mem.span(top - 16, 16), nullptr);
  EXPECT_EQ(mem.span(top - 16, 17), nullptr);
  EXPECT_EQ(mem.span(top, 0), nullptr);
}

}  // namespace
