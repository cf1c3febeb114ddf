// What resident programs lean on: routines that live and die with their
// program, a transfer area that follows the current PSP, unused vectors at
// 0000:0000, polling through INT 16h, the INT 24h answer, the break keys
// and the expanded memory wrappers.
#include <gtest/gtest.h>

#include "host/files/posix_files.h"
#include "lambda_program.h"
#include "pc/arena.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/dos_api.h"
#include "pc/ems_api.h"
#include "pc/faulty_files.h"
#include "pc/layout.h"
#include "pc/machine.h"
#include "temp_dir.h"

namespace {

// Calls the vector with default registers and reports whether the machine faulted instead of
// running a routine.
bool faults(pc::Machine& m, uint8_t vector) {
  try {
    m.interrupt(vector);
    return false;
  } catch (const pc::MachineFault&) {
    return true;
  }
}

// A program that hooks INT 60h with a routine at the start of its image,
// then ends as told.
void add_hooker(pc::Machine& m, bool stay, int* calls, uint16_t* psp_out) {
  // calls and psp_out are captured by value as pointers, so what they point at must outlive the
  // program run.
  add_lambda(m, "HOOKER", [=](pc::Machine& mm, const pc::Process& p) -> int {
    *psp_out = p.psp;
    pc::FarPtr at(p.image_seg, 0x10);
    mm.place_routine(at, "hooker", [calls](pc::Machine&, pc::Regs&) { ++*calls; });
    pc::dos::set_vector(mm, 0x60, at);
    // When staying, 20h paragraphs are kept, and the routine at image offset 10h lies within them.
    if (stay) pc::dos::stay_resident(mm, 0, 0x20);
    return 0;
  });
}

TEST(RoutineLifetime, RoutinesDieWithTheirProgramNotWithAMemoryFree) {
  struct Case {
    const char* what;
    bool stay;
    std::function<void(pc::Machine&, uint16_t psp)> after;
    bool live;
  };
  // A routine survives only while its program is resident and the block holding its PSP is not
  // freed. Freeing only the environment block, whose segment is read from the PSP, leaves the
  // routine alive.
  const std::vector<Case> cases = {
      {"ended without unhooking", false, nullptr, false},
      {"resident", true, nullptr, true},
      {"resident, PSP block freed", true, [](pc::Machine& m, uint16_t psp) { m.dos().release(psp); }, false},
      {"resident, environment freed",
       true,
       [](pc::Machine& m, uint16_t psp) { m.dos().release(m.mem.read16(pc::FarPtr(psp, pc::layout::psp::kEnvSeg))); },
       true},
  };
  for (const Case& c : cases) {
    pc::Machine m;
    int calls = 0;
    uint16_t psp = 0;
    add_hooker(m, c.stay, &calls, &psp);
    m.dos().run("HOOKER", "");
    if (c.after) c.after(m, psp);
    EXPECT_EQ(faults(m, 0x60), !c.live) << c.what;
    // faults invoked the vector once, so a live routine counts exactly one call.
    EXPECT_EQ(calls, c.live ? 1 : 0) << c.what;
  }
}

TEST(RoutineLifetime, SwappedOutMemoryBringsItsRoutineBack) {
  pc::Machine m;
  int calls = 0;
  uint16_t psp = 0;
  add_hooker(m, true, &calls, &psp);
  m.dos().run("HOOKER", "");
  // The image starts 10h paragraphs after the PSP, so the routine at image offset 10h is at
  // (PSP+10h):0010h.
  const uint32_t at = pc::FarPtr(uint16_t(psp + 0x10), 0x10).linear();
  EXPECT_EQ(m.routine_owner(m.vector(0x60)), psp);
  std::vector<uint8_t> saved(16);
  m.mem.read_block(at, saved.data(), saved.size());
  m.mem.fill(at, 0x55, saved.size());  // somebody else's bytes
  // With other bytes in place the routine is not recognised and the call faults. Putting the saved
  // bytes back makes it callable again, and only that call is counted.
  EXPECT_TRUE(faults(m, 0x60));
  m.mem.write_block(at, saved.data(), saved.size());
  EXPECT_FALSE(faults(m, 0x60));
  EXPECT_EQ(calls, 1);
}

TEST(TransferArea, FollowsTheCurrentPsp) {
  TempDir dir;
  host::PosixFiles files;
  pc::Machine m;
  m.dos().set_files(&files);
  uint16_t resident_psp = 0;
  add_lambda(m, "KEEPER", [&](pc::Machine& mm, const pc::Process& p) -> int {
    resident_psp = p.psp;
    // Keeps the PSP plus the image in paragraphs: (100h + 4096) / 16 = 110h.
    pc::dos::stay_resident(mm, 0, uint16_t((0x100 + p.image_bytes) / 16));
  }, 4096);
  m.dos().run("KEEPER", "");
  add_lambda(m, "FORE", [&](pc::Machine& mm, const pc::Process& p) {
    const pc::FarPtr own = mm.transfer_area();
    // The foreground's transfer area must lie in an arena block owned by its own PSP.
    const pc::arena::Block fore = pc::arena::containing(mm.mem, pc::layout::kFirstMcbSeg, own.linear());
    EXPECT_EQ(fore.owner, p.psp);
    mm.mem.fill(own.linear(), 0xEE, 16);
    // A pop-up makes its own PSP current; its DOS calls must leave the
    // interrupted program's memory alone.
    pc::dos::set_psp(mm, resident_psp);
    uint16_t h = 0;
    EXPECT_EQ(pc::dos::create(mm, "POPUP.TXT", h), 0);
    pc::dos::close(mm, h);
    // This is taken while the resident PSP is current, so the area belongs to the resident
    // program's block.
    const pc::FarPtr theirs = mm.transfer_area();
    pc::dos::set_psp(mm, p.psp);
    EXPECT_EQ(pc::arena::containing(mm.mem, pc::layout::kFirstMcbSeg, theirs.linear()).owner, resident_psp);
    EXPECT_EQ(mm.mem.read8(own), 0xEE) << "foreground transfer area untouched";
    return 0;
  });
  m.dos().run("FORE", "");
}

TEST(Vectors, UnusedVectorsAreZeroAndServicesAreSet) {
  pc::Machine m(pc::MachineConfig{.ems_kb = 0});
  for (uint8_t n : {0x60, 0x67, 0xAA, 0xFF}) EXPECT_EQ(m.vector(n), pc::FarPtr()) << int(n);
  // Each vector takes four bytes, so INT AAh's vector is at 0000:02A8 and its segment word at
  // 02AAh.
  EXPECT_EQ(m.mem.read16(pc::FarPtr(0, 0xAA * 4 + 2)), 0) << "segment word of INT AAh";
  // Each of these vectors points at a placed routine from the start.
  for (uint8_t n : {0x08, 0x09, 0x10, 0x16, 0x1B, 0x1C, 0x21, 0x23, 0x24, 0x28})
    EXPECT_TRUE(m.has_routine(m.vector(n))) << int(n);
}

TEST(Keyboard, KeyTestThatFindsNothingIsAPollPoint) {
  pc::Machine m;
  m.add_ticks(2);
  // Two ticks and a key are pending, but nothing has polled yet, so neither has been delivered.
  m.press_key(pc::KeyPress{0x1E, 'a', 0});
  pc::Regs r;
  int tests = 0;
  // Each AH=01h test that finds no key is itself a poll point, so the loop sees the key within ten
  // tries.
  do {
    r.ax = 0x0100;
    m.interrupt(0x16, r);
  } while (r.zero() && ++tests < 10);
  EXPECT_FALSE(r.zero()) << "the polling loop saw the key";
  // AX 1E61h is scan code 1Eh with 'a', which is 61h.
  EXPECT_EQ(r.ax, 0x1E61);
  EXPECT_GE(m.bios().ticks(), 1u) << "and the ticks";
}

TEST(CriticalErrors, HandlerAnswerIsHonoured) {
  struct Case {
    const char* what;
    std::vector<uint8_t> answers;  // one per INT 24h call, the last repeated
    uint16_t error;
    int calls;
  };
  // Endless retries end as a failure after 65 handler calls.
  const std::vector<Case> cases = {
      {"ignore", {0}, 0, 1},
      {"fail", {3}, pc::doserr::kFailOnInt24, 1},
      {"retry, then fail", {1, 1, 3}, pc::doserr::kFailOnInt24, 3},
      {"retry for ever ends as a failure", {1}, pc::doserr::kFailOnInt24, 65},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("DISK.BIN", "0123456789");
    host::PosixFiles files;
    pc::FaultyFiles faulty(files);
    // Reads of DISK.BIN fail from the first byte, so the read calls INT 24h.
    faulty.read_error_after("DISK", 0);
    pc::Machine m;
    m.dos().set_files(&faulty);
    int calls = 0;
    uint16_t error = 0xFFFF;
    add_lambda(m, "READER", [&](pc::Machine& mm, const pc::Process& p) {
      pc::FarPtr handler(p.image_seg, 0);
      mm.place_routine(handler, "int24", [&](pc::Machine&, pc::Regs& r) {
        // calls indexes the answers, clamped to the last one. An answer of 0 ignores, 1 retries
        // and 3 fails.
        r.set_al(c.answers[std::min<size_t>(size_t(calls), c.answers.size() - 1)]);
        ++calls;
      });
      pc::dos::set_vector(mm, 0x24, handler);
      uint16_t h = 0, got = 0;
      EXPECT_EQ(pc::dos::open(mm, "DISK.BIN", pc::dos::kRead, h), 0);
      error = pc::dos::read(mm, h, pc::FarPtr(p.image_seg, 0x100), 4, got);
      return 0;
    });
    m.dos().run("READER", "");
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
  }
}

// Hands out keys and ticks while a program waits.
class Keys : public pc::Driver {
 public:
  std::vector<pc::KeyPress> keys;
  // Each idle call hands out the next queued key, and once none are left it adds one tick.
  void idle(pc::Machine& m, pc::Wait) override {
    if (!keys.empty()) {
      m.press_key(keys.front());
      keys.erase(keys.begin());
    } else {
      m.add_ticks(1);
    }
  }
};

TEST(BreakKeys, CtrlBreakRaisesInt1bAndDosChecksCtrlC) {
  pc::Machine m;
  Keys driver;
  // Ctrl with scan 46h is Ctrl+Break, scan 2Eh with character 03h is Ctrl+C, and x is the
  // character the read finally returns.
  driver.keys = {{0x46, 0, pc::kCtrl}, {0x2E, 0x03, pc::kCtrl}, {0x2D, 'x', 0}};
  m.set_driver(&driver);
  int int1b = 0, int23 = 0;
  uint8_t got = 0;
  add_lambda(m, "BREAKS", [&](pc::Machine& mm, const pc::Process& p) {
    const pc::FarPtr dos1b = mm.vector(0x1B);
    mm.place_routine(pc::FarPtr(p.image_seg, 0), "int1b", [&, dos1b](pc::Machine& x, pc::Regs& r) {
      ++int1b;
      // The hook chains to the INT 1Bh handler that was in place before, so the break still goes
      // on past the count.
      x.call_far(dos1b, r);
    });
    mm.place_routine(pc::FarPtr(p.image_seg, 4), "int23", [&](pc::Machine&, pc::Regs&) { ++int23; });
    pc::dos::set_vector(mm, 0x1B, pc::FarPtr(p.image_seg, 0));
    pc::dos::set_vector(mm, 0x23, pc::FarPtr(p.image_seg, 4));
    pc::Regs r;
    r.ax = 0x0100;  // DOS keyboard input checks for Ctrl+C
    mm.interrupt(0x21, r);
    got = r.al();
    return 0;
  });
  m.dos().run("BREAKS", "");
  EXPECT_EQ(int1b, 1);
  EXPECT_EQ(int23, 2) << "Ctrl+Break, then Ctrl+C";
  EXPECT_EQ(got, 'x');

  // The default INT 23h ends the program.
  pc::Machine m2;
  Keys d2;
  d2.keys = {{0x2E, 0x03, pc::kCtrl}};
  m2.set_driver(&d2);
  bool after = false;
  add_lambda(m2, "ENDED", [&](pc::Machine& mm, const pc::Process&) {
    pc::Regs r;
    r.ax = 0x0800;
    mm.interrupt(0x21, r);
    after = true;
    return 5;
  });
  // The default INT 23h ends the program during the read. run returns 0 rather than the body's 5,
  // and the line after the read never runs.
  EXPECT_EQ(m2.dos().run("ENDED", ""), 0);
  EXPECT_FALSE(after);
}

TEST(EmsWrappers, ReachTheDriverThroughTheVector) {
  pc::Machine none(pc::MachineConfig{.ems_kb = 0});
  EXPECT_FALSE(pc::ems::driver_present(none));
  pc::Machine m(pc::MachineConfig{.ems_kb = 64});
  ASSERT_TRUE(pc::ems::driver_present(m));
  uint16_t frame = 0, free_pages = 0, total = 0, h = 0;
  EXPECT_EQ(pc::ems::page_frame(m, frame), 0);
  EXPECT_EQ(frame, pc::layout::kEmsFrameSeg);
  EXPECT_EQ(pc::ems::allocate(m, 3, h), 0);
  EXPECT_EQ(pc::ems::page_counts(m, free_pages, total), 0);
  // 64 KB gives 4 pages. Allocating 3 leaves 1 free, so the request for 2 that follows fails with
  // 88h.
  EXPECT_EQ(free_pages, 1);
  EXPECT_EQ(total, 4);
  uint16_t h2 = 0;
  EXPECT_EQ(pc::ems::allocate(m, 2, h2), 0x88) << "not enough free pages";
  EXPECT_EQ(pc::ems::map(m, 0, 2, h), 0);
  m.mem.write8(pc::FarPtr(frame, 0), 0x5A);
  // Logical page 2 is mapped and marked, the map is saved, and page 0 is mapped over it. Restoring
  // the map brings back page 2 and its 5Ah.
  EXPECT_EQ(pc::ems::save_map(m, h), 0);
  EXPECT_EQ(pc::ems::map(m, 0, 0, h), 0);
  EXPECT_EQ(pc::ems::restore_map(m, h), 0);
  EXPECT_EQ(m.mem.read8(pc::FarPtr(frame, 0)), 0x5A);
  // Logical page 3 is beyond the handle's 3 pages, 0 to 2, so it gives 8Ah. A second release of
  // the same handle gives 83h.
  EXPECT_EQ(pc::ems::map(m, 0, 3, h), 0x8A);
  EXPECT_EQ(pc::ems::release(m, h), 0);
  EXPECT_EQ(pc::ems::release(m, h), 0x83);
}

TEST(Arena, WalkerStopsAtABrokenChain) {
  pc::Machine m;
  uint16_t seg = 0, largest = 0;
  ASSERT_EQ(m.dos().allocate(0x10, seg, largest), 0);
  int blocks = 0;
  EXPECT_EQ(pc::arena::walk(m.mem, pc::layout::kFirstMcbSeg, [&](pc::arena::Block&) { return ++blocks, true; }),
            pc::arena::Walk::end);
  // One allocation splits memory into two blocks: the allocated 10h paragraphs and the free rest.
  EXPECT_EQ(blocks, 2);
  // The next block's header starts 10h paragraphs after seg. Overwriting its first byte breaks the
  // chain, so the walk stops with broken and allocation reports the arena as trashed.
  m.mem.write8(pc::FarPtr(uint16_t(seg + 0x10), 0), 'X');
  EXPECT_EQ(pc::arena::walk(m.mem, pc::layout::kFirstMcbSeg, [](pc::arena::Block&) { return true; }),
            pc::arena::Walk::broken);
  EXPECT_FALSE(m.dos().arena_ok());
  uint16_t other = 0;
  EXPECT_EQ(m.dos().allocate(0x10, other, largest), pc::doserr::kArenaTrashed);
}

}  // namespace
