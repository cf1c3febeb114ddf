/*
 * Tests the emulated DOS through the pc::dos wrappers and through raw INT 21h calls. Most tests
 * use DosFixture, which points DOS at host files, registers a lambda body as TEST.EXE and runs it.
 * The body checks results from inside the program, and the test then checks what is left once it
 * ends: exit codes, host files under the temporary directory, the memory arena and the vectors.
 * FaultyFiles wraps the host files to produce a full disk or critical errors, and a Driver
 * subclass feeds keys and ticks while DOS waits for input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "host/files/posix_files.h"
#include "pc/arena.h"
#include "pc/dos.h"
#include "pc/dos_api.h"
#include "pc/faulty_files.h"
#include "pc/layout.h"
#include "pc/machine.h"
#include "lambda_program.h"
#include "temp_dir.h"

namespace {

// The constructor hands DOS a pointer to the files member, so every DOS call a test makes goes to
// the host through that object unless the test swaps in another layer with set_files.
struct DosFixture : ::testing::Test {
  TempDir dir;
  pc::Machine m;
  host::PosixFiles files;
  DosFixture() { m.dos().set_files(&files); }
  // Runs body as a program and returns its exit code.
  int run(LambdaProgram::Body body, const std::string& tail = "") {
    // The body is registered as TEST and started as TEST.EXE. The tail goes into the command tail
    // as given, leading space included, as the first test shows with " hello /B".
    add_lambda(m, "TEST", body);
    return m.dos().run("TEST.EXE", tail);
  }
};

TEST_F(DosFixture, ProgramGetsTailPspAndExitCode) {
  int rc = run([](pc::Machine& m, const pc::Process& p) -> int {
    EXPECT_EQ(pc::dos::command_tail(m), " hello /B");
    EXPECT_EQ(pc::dos::get_psp(m), p.psp);
    // The first PSP word reads 20CDh because the bytes CD 20, the INT 20h instruction, are stored
    // low byte first.
    EXPECT_EQ(m.mem.read16(pc::FarPtr(p.psp, 0)), 0x20CD);
    pc::dos::terminate(m, 7);
  }, " hello /B");
  // Exit code 7 comes back both as the result of run and as last_exit, and the arena must still
  // walk cleanly afterwards.
  EXPECT_EQ(rc, 7);
  EXPECT_EQ(m.dos().last_exit(), 7);
  EXPECT_TRUE(m.dos().arena_ok());
}

TEST_F(DosFixture, FilesRoundTripThroughHandles) {
  dir.write("Mixed.Txt", "abcdef");
  run([](pc::Machine& m, const pc::Process& p) {
    pc::FarPtr buf(p.image_seg, 0);
    uint16_t h = 0;
    // The host file was written as Mixed.Txt, and the upper-case DOS name still finds it.
    EXPECT_EQ(pc::dos::open(m, "MIXED.TXT", pc::dos::kRead, h), 0) << "found ignoring case";
    uint16_t got = 0;
    EXPECT_EQ(pc::dos::read(m, h, buf, 100, got), 0);
    // Asking for 100 bytes of a 6-byte file reads 6 without an error.
    EXPECT_EQ(got, 6);
    uint32_t pos = 0;
    EXPECT_EQ(pc::dos::seek(m, h, pc::dos::kFromStart, 2, pos), 0);
    EXPECT_EQ(pc::dos::read(m, h, buf, 2, got), 0);
    // After seeking to offset 2, the 2-byte read gives "cd", so the first byte is 'c'.
    EXPECT_EQ(m.mem.read8(buf), 'c');
    EXPECT_EQ(pc::dos::close(m, h), 0);
    // A handle that is already closed is invalid for a second close.
    EXPECT_EQ(pc::dos::close(m, h), pc::doserr::kInvalidHandle);

    EXPECT_EQ(pc::dos::create(m, "new.exe", h), 0);
    uint16_t put = 0;
    EXPECT_EQ(pc::dos::write(m, h, buf, 3, put), 0);
    EXPECT_EQ(put, 3);
    EXPECT_EQ(pc::dos::close(m, h), 0);
    EXPECT_EQ(pc::dos::find_first(m, "NEW.EXE", 0), 0);
    // find_first fills the DTA with the name at offset 1Eh and the 32-bit size at 1Ah, here the 3
    // bytes just written.
    EXPECT_EQ(m.mem.read_asciiz(pc::dos::get_dta(m) + 0x1E), "NEW.EXE");
    EXPECT_EQ(m.mem.read32(pc::dos::get_dta(m) + 0x1A), 3u);
    EXPECT_EQ(pc::dos::remove(m, "NEW.EXE"), 0);
    return 0;
  });
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/new.exe"));
}

// A created file ending in .exe gets the owner execute bit on the host, and other names do not.
TEST_F(DosFixture, ExecutablesAreCreatedRunnable) {
  run([](pc::Machine& m, const pc::Process&) {
    uint16_t h = 0;
    EXPECT_EQ(pc::dos::create(m, "a.exe", h), 0);
    pc::dos::close(m, h);
    EXPECT_EQ(pc::dos::create(m, "b.txt", h), 0);
    pc::dos::close(m, h);
    return 0;
  });
  struct stat st;
  ASSERT_EQ(::stat((dir.path() + "/a.exe").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  ASSERT_EQ(::stat((dir.path() + "/b.txt").c_str(), &st), 0);
  EXPECT_FALSE(st.st_mode & S_IXUSR);
}

TEST_F(DosFixture, NameMappingErrors) {
  std::filesystem::create_directory(dir.path() + "/Sub");
  dir.write("Sub/x.dat", "1");
  struct Case {
    const char* name;
    uint16_t error;
  };
  // Backslash and slash both separate directories, and matching ignores case for directory names
  // too. A directory that does not exist gives path-not-found rather than file-not-found. Drive A:
  // is refused, and opening the directory itself gives access denied.
  const Case cases[] = {
      {"sub\\X.DAT", 0},     {"SUB/x.dat", 0},        {"missing.txt", pc::doserr::kFileNotFound},
      {"nodir\\x.dat", pc::doserr::kPathNotFound},    {"A:\\x.dat", pc::doserr::kInvalidDrive},
      {"sub", pc::doserr::kAccessDenied},
  };
  run([&](pc::Machine& m, const pc::Process&) {
    for (const Case& c : cases) {
      uint16_t h = 0;
      uint16_t err = pc::dos::open(m, c.name, pc::dos::kRead, h);
      EXPECT_EQ(err, c.error) << c.name;
      // Only successful opens are closed, so no handle is left open from one case to the next.
      if (!err) pc::dos::close(m, h);
    }
    return 0;
  });
}

TEST_F(DosFixture, AppendPathFindsDataFilesButCurrentDirectoryWins) {
  std::filesystem::create_directory(dir.path() + "/inst");
  dir.write("inst/QMVUE.OVL", "installed");
  // This file layer is given inst as a search directory, and DOS is switched to it before either
  // program runs.
  host::PosixFiles with_append({dir.path() + "/inst"});
  m.dos().set_files(&with_append);
  run([&](pc::Machine& m, const pc::Process& p) {
    pc::FarPtr buf(p.image_seg, 0);
    uint16_t h = 0, got = 0;
    // Both find_first and open find a bare name through the search directory. The 9 bytes read are
    // "installed".
    EXPECT_EQ(pc::dos::find_first(m, "QMVUE.OVL", 0), 0);
    EXPECT_EQ(pc::dos::open(m, "qmvue.ovl", pc::dos::kRead, h), 0);
    pc::dos::read(m, h, buf, 20, got);
    pc::dos::close(m, h);
    EXPECT_EQ(got, 9);
    // A path turns the search off; creating never uses it.
    EXPECT_EQ(pc::dos::open(m, ".\\QMVUE.OVL", pc::dos::kRead, h), pc::doserr::kFileNotFound);
    EXPECT_EQ(pc::dos::remove(m, "QMVUE.OVL"), pc::doserr::kFileNotFound);
    return 0;
  });
  dir.write("QMVUE.OVL", "local");
  // With QMVUE.OVL now also in the current directory, open reads its 5 bytes "local" rather than
  // the 9 bytes in inst.
  run([&](pc::Machine& m, const pc::Process& p) {
    uint16_t h = 0, got = 0;
    EXPECT_EQ(pc::dos::open(m, "QMVUE.OVL", pc::dos::kRead, h), 0);
    pc::dos::read(m, h, pc::FarPtr(p.image_seg, 0), 20, got);
    EXPECT_EQ(got, 5);
    return 0;
  });
}

TEST_F(DosFixture, FullDiskIsAShortWriteAndIoErrorsGoThroughInt24) {
  pc::FaultyFiles faulty(files);
  // Writes through this layer stop after 4 bytes, and opening bad.txt is set to raise a critical
  // error.
  faulty.disk_full_after(4);
  faulty.critical_on_open("BAD");
  m.dos().set_files(&faulty);
  int int24_calls = 0;
  pc::FarPtr handler(0x2000, 0);
  run([&](pc::Machine& m, const pc::Process& p) {
    m.place_routine(handler, "int24", [&](pc::Machine&, pc::Regs& r) {
      ++int24_calls;
      // Answering AL 3 means fail, so the open returns kFailOnInt24 and the handler runs once.
      r.set_al(3);
    });
    pc::dos::set_vector(m, 0x24, handler);
    uint16_t h = 0, put = 0;
    EXPECT_EQ(pc::dos::create(m, "out.bin", h), 0);
    EXPECT_EQ(pc::dos::write(m, h, pc::FarPtr(p.image_seg, 0), 10, put), 0);
    // A 10-byte write to a disk that fills after 4 bytes succeeds with a count of 4: a short
    // count, not an error code.
    EXPECT_EQ(put, 4);
    pc::dos::close(m, h);
    EXPECT_EQ(pc::dos::open(m, "bad.txt", pc::dos::kRead, h), pc::doserr::kFailOnInt24);
    return 0;
  });
  EXPECT_EQ(int24_calls, 1);
  // The program's INT 24h vector was put back when it ended.
  EXPECT_NE(m.vector(0x24), handler);
}

TEST_F(DosFixture, MemoryArenaAllocatesResizesAndFrees) {
  run([](pc::Machine& m, const pc::Process&) {
    uint16_t a = 0, b = 0, largest = 0;
    EXPECT_EQ(pc::dos::allocate(m, 0x100, a, largest), 0);
    EXPECT_EQ(pc::dos::allocate(m, 0x100, b, largest), 0);
    // Each block has a one-paragraph header in front of it. Block a holds 100h paragraphs from a,
    // so the header of b sits at a+100h and b starts at a+101h.
    EXPECT_EQ(b, a + 0x101);
    EXPECT_EQ(pc::dos::resize(m, a, 0x200, largest), pc::doserr::kNoMemory) << "b is in the way";
    // largest reports 100h, the most that a can hold with b directly after it.
    EXPECT_EQ(largest, 0x100);
    EXPECT_EQ(pc::dos::release(m, b), 0);
    EXPECT_EQ(pc::dos::resize(m, a, 0x180, largest), 0);
    // A request for FFFFh paragraphs cannot fit. The failure still reports the largest free block,
    // which here is more than 1000h paragraphs.
    EXPECT_EQ(pc::dos::allocate(m, 0xFFFF, b, largest), pc::doserr::kNoMemory);
    EXPECT_GT(largest, 0x1000);
    EXPECT_TRUE(m.dos().arena_ok());
    return 0;
  });
  // Everything the program owned is free again: one big block.
  uint16_t seg = 0, largest = 0;
  EXPECT_EQ(m.dos().allocate(0xFFFF, seg, largest), pc::doserr::kNoMemory);
  // Once the program has ended, its blocks merge into one free block that runs from the first
  // header to the top of memory, less that header's own paragraph.
  EXPECT_EQ(largest, pc::layout::kMemTopSeg - pc::layout::kFirstMcbSeg - 1);
}

TEST_F(DosFixture, ResidentProgramKeepsItsMemory) {
  uint16_t kept_psp = 0;
  run([&](pc::Machine& m, const pc::Process& p) -> int {
    kept_psp = p.psp;
    pc::dos::stay_resident(m, 0, 0x40);
  });
  // The exit status 0300h has 3 in the high byte for staying resident and code 0 in the low byte.
  EXPECT_EQ(m.dos().last_exit(), 0x0300);
  // The header of the kept block sits one paragraph below the PSP. Its owner word is still the
  // PSP, and its size word is the 40h paragraphs asked for.
  pc::FarPtr mcb(uint16_t(kept_psp - 1), 0);
  EXPECT_EQ(m.mem.read16(mcb + pc::layout::mcb::kOwner), kept_psp);
  EXPECT_EQ(m.mem.read16(mcb + pc::layout::mcb::kSize), 0x40);
  EXPECT_TRUE(m.dos().arena_ok());
}

TEST_F(DosFixture, InDosIsSetDuringCallsAndDownWhileAChildRuns) {
  uint8_t during_child = 0xFF;
  run([&](pc::Machine& m, const pc::Process&) {
    m.dos().add_program("CHILD", [&] {
      return std::make_unique<LambdaProgram>("CHILD", [&](pc::Machine& mm, const pc::Process&) {
        // This is read while the child runs, inside the parent's EXEC call.
        during_child = mm.dos().indos();
        return 3;
      });
    });
    EXPECT_EQ(pc::dos::exec(m, "C:\\BIN\\CHILD.EXE", " x"), 0);
    pc::Regs r;
    // AH=4Dh returns the child's return code. AX is 3, with 0 in AH for a normal end.
    r.ax = 0x4D00;
    m.interrupt(0x21, r);
    EXPECT_EQ(r.ax, 3);
    return 0;
  });
  EXPECT_EQ(during_child, 0);
  EXPECT_EQ(m.dos().indos(), 0);
}

// Rename replaces a file whole; a file of a made-up name appears in the
// directory asked for; a file that must be new is refused when it is not;
// commit takes a handle.
TEST_F(DosFixture, RenameUniqueNewAndCommit) {
  dir.write("A.TXT", "aaa");
  dir.write("B.TXT", "bbb");
  run([&](pc::Machine& m, const pc::Process&) -> int {
    struct Case {
      const char* from;
      const char* to;
      uint16_t err;
    };
    const Case renames[] = {
        {"NOPE.TXT", "D.TXT", pc::doserr::kFileNotFound},
        {"A.TXT", "NODIR\\D.TXT", pc::doserr::kPathNotFound},
        {"a.txt", "C.TXT", 0},
        {"C.TXT", "b.txt", 0},
    };
    // The last two renames move A.TXT to C.TXT and then onto the existing B.TXT. That is why B.TXT
    // ends up holding aaa and neither A.TXT nor C.TXT remains.
    for (const Case& c : renames) EXPECT_EQ(pc::dos::rename(m, c.from, c.to), c.err) << c.from << " " << c.to;

    uint16_t h1 = 0, h2 = 0;
    std::string n1, n2;
    // An empty directory means the current one. The made-up name is 8 characters long and is
    // returned with no prefix.
    EXPECT_EQ(pc::dos::create_unique(m, "", h1, n1), 0);
    EXPECT_EQ(pc::dos::create_unique(m, "C:", h2, n2), 0);
    EXPECT_EQ(n1.size(), 8u);
    // The directory given, here C:, is kept in front of the made-up name, and the two made-up
    // names differ.
    EXPECT_EQ(n2.substr(0, 2), "C:");
    EXPECT_NE(n1, n2.substr(2));
    EXPECT_EQ(pc::dos::commit(m, h1), 0);
    EXPECT_EQ(pc::dos::commit(m, 77), pc::doserr::kInvalidHandle);
    pc::dos::close(m, h1);
    pc::dos::close(m, h2);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + n1));
    std::string none;
    EXPECT_EQ(pc::dos::create_unique(m, "NODIR\\", h1, none), pc::doserr::kPathNotFound);

    pc::Regs r;
    // AH=5Bh creates a file that must be new, taking its name from DS:DX, here the transfer area.
    // B.TXT exists, so carry is set and AX holds kFileExists.
    r.ax = 0x5B00;
    r.ds = m.transfer_area().seg;
    r.dx = m.transfer_area().off;
    m.mem.write_asciiz(m.transfer_area(), "B.TXT");
    m.interrupt(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, pc::doserr::kFileExists);
    return 0;
  });
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/A.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/C.TXT"));
  EXPECT_EQ(dir.read("B.TXT"), "aaa");
}

// A program left by an exception (a machine fault, an ended machine) is
// ended as a terminated one: its parent gets back its PSP, DTA, InDOS and
// vectors, and the child's memory and routines are gone.
TEST_F(DosFixture, AProgramLeftByAnExceptionEndsAsATerminatedOne) {
  struct Seen {
    uint16_t psp = 0;
    pc::FarPtr dta, routine, v22, v23, v24;
    uint8_t indos = 0xFF;
  };
  Seen before, after;
  uint16_t child_psp = 0;
  bool caught = false;
  run([&](pc::Machine& m, const pc::Process& p) -> int {
    // Records what the parent expects back: the current PSP, the DTA, the vectors for INT 22h, 23h
    // and 24h, and InDOS.
    auto look = [&](Seen& s) {
      s.psp = pc::dos::get_psp(m);
      s.dta = pc::dos::get_dta(m);
      s.v22 = m.vector(0x22);
      s.v23 = m.vector(0x23);
      s.v24 = m.vector(0x24);
      s.indos = m.dos().indos();
    };
    look(before);
    EXPECT_EQ(before.psp, p.psp);
    m.dos().add_program("CHILD", [&] {
      return std::make_unique<LambdaProgram>("CHILD", [&](pc::Machine& mm, const pc::Process& c) -> int {
        child_psp = c.psp;
        after.routine = pc::FarPtr(c.image_seg, 0);
        // Before throwing, the child places a routine in its image, moves its DTA and points INT
        // 23h at that routine, so each of these has something to undo.
        mm.place_routine(after.routine, "child's", [](pc::Machine&, pc::Regs&) {});
        pc::dos::set_dta(mm, pc::FarPtr(c.image_seg, 0x100));
        mm.set_vector(0x23, after.routine);
        throw std::runtime_error("the machine ended");
      });
    });
    try {
      // The exception passes out of exec to the parent. By the time it is caught, the child must
      // already have been ended.
      pc::dos::exec(m, "CHILD", "");
    } catch (const std::runtime_error&) {
      caught = true;
    }
    look(after);
    return 0;
  });
  ASSERT_TRUE(caught);
  EXPECT_EQ(after.psp, before.psp);
  EXPECT_EQ(after.dta, before.dta);
  EXPECT_EQ(after.indos, before.indos);
  EXPECT_EQ(after.v22, before.v22);
  EXPECT_EQ(after.v23, before.v23);
  EXPECT_EQ(after.v24, before.v24);
  EXPECT_FALSE(m.has_routine(after.routine));
  int owned = 0;
  // Counts the arena blocks still owned by the child's PSP. The walk goes on for as long as the
  // callback returns true.
  pc::arena::walk(m.mem, pc::layout::kFirstMcbSeg, [&](pc::arena::Block& b) {
    owned += b.owner == child_psp;
    return true;
  });
  EXPECT_EQ(owned, 0);
  EXPECT_TRUE(m.dos().arena_ok());
}

// Every program's 512-byte transfer area lies in its own block, a tiny
// program's (which starts at its command tail) too: a child's EXEC block
// and a full print must not reach the next block.
TEST_F(DosFixture, TransferAreaStaysInsideItsBlock) {
  // If the area starts at the command tail, offset 80h, it ends at 280h. That equals the 100h-byte
  // PSP plus a 384-byte image, so the sizes sit on both sides of 384 and 512.
  for (uint32_t image : {0u, 16u, 383u, 384u, 511u, 512u, 4096u}) {
    SCOPED_TRACE(image);
    pc::Machine fresh;
    fresh.dos().set_files(&files);
    add_lambda(fresh, "CHILD", [](pc::Machine&, const pc::Process&) { return 0; });
    add_lambda(
        fresh, "TINY",
        [&](pc::Machine& m, const pc::Process& p) -> int {
          const pc::FarPtr t = m.transfer_area();
          // The block ends at (PSP + size) paragraphs, shifted left by 4 to give a linear address.
          // The size word is at offset 3 of the header one paragraph below the PSP.
          const uint32_t block_end = (uint32_t(p.psp) + m.mem.read16(pc::FarPtr(uint16_t(p.psp - 1), 3))) << 4;
          EXPECT_LE(t.linear() + pc::Machine::kTransferBytes, block_end);
          // A 126-character tail and a 600-character print both go through the transfer area.
          // arena_ok then shows that the next block's header is intact.
          EXPECT_EQ(pc::dos::exec(m, "CHILD", std::string(126, 'x')), 0);
          pc::dos::print(m, std::string(600, '.'));
          EXPECT_TRUE(m.dos().arena_ok());
          return 0;
        },
        image);
    EXPECT_EQ(fresh.dos().run("TINY", ""), 0);
    EXPECT_TRUE(fresh.dos().arena_ok());
  }
}

}  // namespace

namespace {

// Gives one key the first time the machine idles, as a user typing late.
class LateKey : public pc::Driver {
 public:
  // The first two idle calls each add one tick. The third presses scan 1Eh with 'a', and every
  // call after that adds a tick again.
  void idle(pc::Machine& m, pc::Wait) override {
    ++idles;
    if (idles == 3) m.press_key(pc::KeyPress{0x1E, 'a', 0});
    else m.add_ticks(1);
  }
  int idles = 0;
};

TEST_F(DosFixture, ConsoleInputWaitsInsideDosRaisingInt28) {
  LateKey driver;
  m.set_driver(&driver);
  int int28_calls = 0;
  uint8_t indos_in_28 = 0;
  int ticks_seen = 0;
  pc::FarPtr idle_hook(0x2000, 0), tick_hook(0x2000, 4);
  uint8_t got = 0;
  run([&](pc::Machine& m, const pc::Process&) {
    m.place_routine(idle_hook, "int28", [&](pc::Machine& mm, pc::Regs&) {
      ++int28_calls;
      indos_in_28 = mm.dos().indos();
    });
    m.place_routine(tick_hook, "int1c", [&](pc::Machine&, pc::Regs&) { ++ticks_seen; });
    pc::dos::set_vector(m, 0x28, idle_hook);
    pc::dos::set_vector(m, 0x1C, tick_hook);
    pc::Regs r;
    // AH=08h reads a character without echo, so the call waits inside DOS until the key arrives on
    // the third idle call.
    r.ax = 0x0800;
    m.interrupt(0x21, r);
    got = r.al();
    return 0;
  });
  EXPECT_EQ(got, 'a');
  // INT 28h runs at least three times during the wait, and it sees InDOS at 1.
  EXPECT_GE(int28_calls, 3);
  EXPECT_EQ(indos_in_28, 1);
  // The two ticks added on the first two idle calls must both reach the INT 1Ch hook.
  EXPECT_EQ(ticks_seen, 2) << "timer interrupts reach a program waiting inside DOS";
}

TEST_F(DosFixture, DuplicateHandleSharesTheFilePosition) {
  dir.write("f.txt", "0123456789");
  run([](pc::Machine& m, const pc::Process& p) {
    uint16_t h = 0, copy = 0, got = 0;
    EXPECT_EQ(pc::dos::open(m, "f.txt", pc::dos::kRead, h), 0);
    EXPECT_EQ(pc::dos::duplicate(m, h, copy), 0);
    EXPECT_NE(copy, h);
    // Reading 4 bytes through h moves the shared position to 4. After h is closed, the copy's next
    // byte is therefore '4'.
    pc::dos::read(m, h, pc::FarPtr(p.image_seg, 0), 4, got);
    EXPECT_EQ(pc::dos::close(m, h), 0);
    EXPECT_EQ(pc::dos::read(m, copy, pc::FarPtr(p.image_seg, 0), 1, got), 0) << "still open";
    EXPECT_EQ(m.mem.read8(pc::FarPtr(p.image_seg, 0)), '4');
    EXPECT_EQ(pc::dos::close(m, copy), 0);
    return 0;
  });
}

TEST_F(DosFixture, SystemPointersAndVersion) {
  // This machine is set to report DOS 2.11.
  pc::Machine m2(pc::MachineConfig{.dos_major = 2, .dos_minor = 11});
  pc::Regs r;
  r.ax = 0x3000;
  m2.interrupt(0x21, r);
  // Function 30h returns the major version in AL and the minor version in AH.
  EXPECT_EQ(r.al(), 2);
  EXPECT_EQ(r.ah(), 11);
  r.ax = 0x3400;
  m2.interrupt(0x21, r);
  // Function 34h returns the InDOS address in ES:BX. The ES value stays in r for the scan below.
  EXPECT_EQ(pc::FarPtr(r.es, r.bx), m2.dos().indos_address());
  // DOS 2 keeps the critical error flag elsewhere; the code around its
  // INT 28h call names it: CMP byte [flag],0 ; Jcc ; INT 28h.
  EXPECT_NE(m2.dos().critical_error_address().linear() + 1, m2.dos().indos_address().linear());
  uint16_t found = 0;
  // Scans DOS's segment for CD 28h, the INT 28h instruction, with the two CMP opcode bytes at
  // off-8 and off-7. The flag's address is the word after them, at off-6. Starting at 8 keeps
  // off-8 from wrapping.
  for (uint16_t off = 8; off < 0x1000 && found == 0; ++off) {
    pc::FarPtr p(r.es, off);
    if (m2.mem.read8(p) == 0x28 && m2.mem.read8(pc::FarPtr(r.es, uint16_t(off - 1))) == 0xCD &&
        m2.mem.read8(pc::FarPtr(r.es, uint16_t(off - 8))) == 0x80 &&
        m2.mem.read8(pc::FarPtr(r.es, uint16_t(off - 7))) == 0x3E)
      found = m2.mem.read16(pc::FarPtr(r.es, uint16_t(off - 6)));
  }
  EXPECT_EQ(pc::FarPtr(r.es, found), m2.dos().critical_error_address());
  pc::Machine m3;  // 3.30
  // On the default machine the critical error flag is the byte just before InDOS.
  EXPECT_EQ(m3.dos().critical_error_address().linear() + 1, m3.dos().indos_address().linear());
  r.ax = 0x5200;
  m2.interrupt(0x21, r);
  // Function 52h returns ES:BX, and the word just below it holds the first memory block's segment.
  EXPECT_EQ(m2.mem.read16(pc::FarPtr(r.es, uint16_t(r.bx - 2))), pc::layout::kFirstMcbSeg);
}

}  // namespace
