// Swapping to EMS or disk: the image, the exchange around each pop-up,
// removal at the end of a pop-up, and what happens when transfers fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pc/bios.h"
#include "pc/dos_api.h"
#include "pc/ems.h"
#include "pc/faulty_files.h"
#include "progs/key_echo.h"
#include "resident/kernel.h"
#include "resident/swap.h"
#include "resident_fixture.h"

namespace {

using namespace keys;
namespace kernel_data = resident::kernel_data;

struct Medium {
  const char* tail;
  uint8_t mode;
};
const Medium kMedia[] = {{" /EMS", 2}, {" /DISK", 1}};

TEST_F(ResidentTest, OnlyPspAndKernelStayAndAPopUpLeavesTheForegroundIntact) {
  for (const Medium& md : kMedia) {
    SCOPED_TRACE(md.tail);
    o = std::make_shared<counter::Observer>();
    boot();
    ASSERT_EQ(run("COUNTER", std::string(md.tail) + " /A=2"), 0);
    ASSERT_TRUE(resident_now());
    const uint16_t psp = o->psp, seg = o->seg;
    EXPECT_EQ(block_size(psp), 221);
    EXPECT_EQ(blocks_owned(psp), 1) << "environment and arrays given back";
    EXPECT_EQ(m->mem.read8(pc::FarPtr(seg, kernel_data::kSwapMode)), md.mode);

    // A hook loaded after the copy, and a pattern in the memory it gave back.
    run("HOOK", " 60");
    const pc::FarPtr hook60 = m->vector(0x60);
    std::vector<pc::FarPtr> during;
    o->during = [&](pc::Machine& mm, resident::Kernel&) { during.push_back(mm.vector(0x60)); };
    run("MEMFILL", " 3000", {key(kHot), tick(), key(kA), key(kHot), tick(), key(kCtrlZ)});
    EXPECT_EQ(o->counts, (std::vector<uint16_t>{1, 2})) << "the count the first pop-up left was there for the second";
    ASSERT_EQ(during.size(), 2u);
    EXPECT_NE(during[0], hook60) << "the pop-up runs with the vectors it went resident with";
    EXPECT_EQ(m->vector(0x60), hook60) << "the interrupted program's table is live again";
    EXPECT_NE(dir.read("KEYECHO.LOG").find("61 1E"), std::string::npos);
    EXPECT_TRUE(m->dos().arena_ok());
  }
}

TEST_F(ResidentTest, MemFillPatternSurvivesPopUps) {
  for (const Medium& md : kMedia) {
    SCOPED_TRACE(md.tail);
    o = std::make_shared<counter::Observer>();
    boot();
    run("COUNTER", md.tail);
    testing::internal::CaptureStdout();
    run("MEMFILL", " 2000", {key(kHot), tick(), key(kHot), tick(), key(kCtrlZ)});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(o->pop_ups, 2);
    // MEMFILL printed its verdict on the console.
    const std::string screen = screen_text();
    EXPECT_NE(screen.find("pattern intact"), std::string::npos) << screen;
  }
}

TEST_F(ResidentTest, DiskImageHasTheLayoutByteForByte) {
  boot();
  ASSERT_EQ(run("COUNTER", " /DISK /A=2"), 0);
  const uint16_t psp = o->psp, seg = o->seg;
  const std::string image = swap_file();
  resident::Swap s(*m, seg);
  const uint32_t total = s.image_bytes();
  // Own block from after the kernel; the environment and the two arrays,
  // each with its header, in arena order.
  const kernel_data::Data d{m->mem, seg};
  auto entry = [&](int i) { return std::pair<uint16_t, uint16_t>(d.u16(uint16_t(kernel_data::kBlockTable + i * 4)), d.u16(uint16_t(kernel_data::kBlockTable + i * 4 + 2))); };
  const uint16_t own = uint16_t(12 * 1024 / 16 + 16 - 221);
  EXPECT_EQ(entry(0), std::make_pair(uint16_t(seg + 205), own));
  EXPECT_EQ(entry(4).first, 0xFFFF);
  uint32_t paras = 80;
  for (int i = 0; i < 4; ++i) paras += entry(i).second;
  EXPECT_EQ(total, paras * 16);
  ASSERT_EQ(image.size(), total + 1);
  std::string cwd = std::filesystem::current_path().string().substr(1);
  std::replace(cwd.begin(), cwd.end(), '/', '\\');
  EXPECT_EQ(std::string(image.c_str()), "C:\\" + cwd + "\\" + counter::kSwapFile);
  const auto word = [&](size_t at) { return uint16_t(uint8_t(image[at]) | uint8_t(image[at + 1]) << 8); };
  EXPECT_EQ(word(1280), psp) << "the run-time values right after the kernel";
  size_t at = 1280 + own * 16u;
  const uint16_t env_paras = entry(1).second;
  EXPECT_EQ(image[at], 'M') << "environment header";
  EXPECT_EQ(word(at + 3), env_paras - 1);
  at += env_paras * 16u;
  for (int i = 0; i < 2; ++i, at += 65 * 16) {
    EXPECT_EQ(image[at], 'M');
    EXPECT_EQ(word(at + 1), psp);
    EXPECT_EQ(word(at + 3), 64);
    EXPECT_EQ(uint8_t(image[at + 16]), 0xA0 + i);
    EXPECT_EQ(uint8_t(image[at + 65 * 16 - 1]), 0xA0 + i);
  }
  EXPECT_EQ(at, total);

  // At each activation the interrupted program's vectors go to 256.
  run("HOOK", " 60");
  const pc::FarPtr hook60 = m->vector(0x60);
  run("KEYECHO", "", {key(kHot), tick(), key(kCtrlZ)});
  const std::string after = swap_file();
  EXPECT_EQ(uint16_t(uint8_t(after[256 + 0x60 * 4]) | uint8_t(after[257 + 0x60 * 4]) << 8), hook60.off);
  EXPECT_EQ(uint16_t(uint8_t(after[258 + 0x60 * 4]) | uint8_t(after[259 + 0x60 * 4]) << 8), hook60.seg);
}

TEST_F(ResidentTest, EmsFullFallsBackToDisk) {
  boot(pc::MachineConfig{.ems_kb = 16});
  ASSERT_EQ(run("COUNTER", " /A=9"), 0);
  EXPECT_EQ(m->mem.read8(pc::FarPtr(o->seg, kernel_data::kSwapMode)), 1);
  EXPECT_FALSE(swap_file().empty());
  run("KEYECHO", "", {key(kHot), tick(), key(kCtrlZ)});
  EXPECT_EQ(o->pop_ups, 1);
}

TEST_F(ResidentTest, RemovalAtTheEndOfItsOwnPopUp) {
  struct Case {
    const char* tail;
    bool hook_after;
  };
  for (const Case& c : {Case{" /EMS", false}, Case{" /DISK", false}, Case{" /EMS", true}, Case{" /DISK", true}}) {
    SCOPED_TRACE(std::string(c.tail) + (c.hook_after ? ", INT 09h hooked after it" : ""));
    o = std::make_shared<counter::Observer>();
    boot();
    const int free_pages = m->ems().free_pages();
    pc::FarPtr before[256];
    for (int v = 0; v < 256; ++v) before[v] = m->vector(uint8_t(v));
    run("COUNTER", c.tail);
    const uint16_t psp = o->psp;
    if (c.hook_after) run("HOOK", " 09");
    run("COUNTER", " /R");
    EXPECT_NE(o->messages.find("removal requested"), std::string::npos) << o->messages;
    run("KEYECHO", "", {tick(), key(kCtrlZ)});
    ASSERT_EQ(o->requests.size(), 1u);
    EXPECT_EQ(o->requests[0], 1);
    if (c.hook_after) {
      EXPECT_EQ(blocks_owned(psp), 1) << "still resident";
      EXPECT_TRUE(std::string(c.tail) == " /EMS" || !swap_file().empty());
      run("KEYECHO", "", {key(kHot), tick(), key(kCtrlZ)});
      EXPECT_EQ(o->counts, std::vector<uint16_t>{1}) << "and still working";
      continue;
    }
    EXPECT_EQ(blocks_owned(psp), 0);
    EXPECT_FALSE(std::filesystem::exists(counter::kSwapFile));
    EXPECT_EQ(m->ems().free_pages(), free_pages);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(m->vector(uint8_t(v)), before[v]) << v;
    run("COUNTER", " /R");
    EXPECT_NE(o->messages.find("not installed"), std::string::npos);
    EXPECT_TRUE(m->dos().arena_ok());
  }
}

// The swap file is deleted by the name stored in it, whatever directory
// is current at removal.
TEST_F(ResidentTest, RemovalDeletesTheStoredFullPath) {
  boot();
  run("COUNTER", " /DISK");
  std::filesystem::create_directory("sub");
  dir.write("sub/COUNTER.$$$", "not the swap file");
  run("COUNTER", " /R");
  std::filesystem::current_path("sub");
  run("KEYECHO", "", {tick(), key(kCtrlZ)});
  std::filesystem::current_path(dir.path());
  EXPECT_FALSE(std::filesystem::exists(counter::kSwapFile));
  EXPECT_EQ(dir.read("sub/COUNTER.$$$"), "not the swap file");
}

TEST_F(ResidentTest, OrderOfTheExchangeIsEnforced) {
  // INT 21h hooked, after the copy, by a program that lives in the memory
  // the copy gave back: once that memory is exchanged, a DOS call through
  // the interrupted program's vectors runs into the copy's bytes.
  struct Case {
    const char* what;
    bool memory_first;  // on the way in; else vectors first on the way out
  };
  for (const Case& c : {Case{"memory before vectors, entering", true}, Case{"vectors before memory, leaving", false}}) {
    o = std::make_shared<counter::Observer>();
    boot();
    run("COUNTER", " /DISK");
    run("HOOK", " 21");
    resident::Swap s(*m, o->seg);
    ASSERT_EQ(s.op_enter(), 0);
    uint32_t done = 0;
    if (c.memory_first) {
      EXPECT_THROW(s.exchange_pass(0, resident::Swap::kAllPieces, done), pc::MachineFault) << c.what;
      continue;
    }
    s.vector_exchange();
    ASSERT_TRUE(s.exchange_pass(0, resident::Swap::kAllPieces, done));
    s.vector_exchange();
    EXPECT_THROW(s.exchange_pass(0, resident::Swap::kAllPieces, done), pc::MachineFault) << c.what;
  }
  // In the right order the same machine pops up and comes back.
  o = std::make_shared<counter::Observer>();
  boot();
  run("COUNTER", " /DISK");
  run("HOOK", " 21");
  run("KEYECHO", "", {key(kHot), tick(), key(kCtrlZ)});
  EXPECT_EQ(o->pop_ups, 1);
}

TEST_F(ResidentTest, EarlyActivationNeverRunsTheWrapper) {
  boot();
  ASSERT_EQ(run("COUNTER", " /EMS /EARLY"), 0);
  EXPECT_EQ(o->pop_ups, 0);
  run("KEYECHO", "", {key(kHot), tick(), key(kCtrlZ)});
  EXPECT_EQ(o->pop_ups, 1);
}

TEST_F(ResidentTest, FailuresGiveBackWhatWasTaken) {
  // Staying resident fails while the image is written: exit code 255, no
  // hooks, no swap file, no memory.
  {
    pc::FaultyFiles faulty(files);
    boot();
    m->dos().set_files(&faulty);
    faulty.disk_full_after(1000);
    pc::FarPtr before[256];
    for (int v = 0; v < 256; ++v) before[v] = m->vector(uint8_t(v));
    EXPECT_EQ(run("COUNTER", " /DISK"), 255);
    EXPECT_NE(screen_text().find(resident::kMsgSwapFailed), std::string::npos) << "says so before it ends";
    for (int v = 0; v < 256; ++v) EXPECT_EQ(m->vector(uint8_t(v)), before[v]) << v;
    EXPECT_FALSE(std::filesystem::exists(counter::kSwapFile));
    EXPECT_EQ(blocks_owned(o->psp), 0);
    m->dos().set_files(&files);
  }
  // Enabling fails on a short write: the file is gone, the copy stays
  // without swapping.
  {
    o = std::make_shared<counter::Observer>();
    pc::FaultyFiles faulty(files);
    boot();
    m->dos().set_files(&faulty);
    faulty.disk_full_after(100);
    EXPECT_EQ(run("COUNTER", " /DISK"), 0);
    EXPECT_NE(o->messages.find("error 61"), std::string::npos) << o->messages;
    EXPECT_FALSE(std::filesystem::exists(counter::kSwapFile));
    EXPECT_EQ(m->mem.read8(pc::FarPtr(o->seg, kernel_data::kSwapMode)), 0);
    m->dos().set_files(&files);
  }
  // No pages: error 7, nothing allocated.
  {
    o = std::make_shared<counter::Observer>();
    boot(pc::MachineConfig{.ems_kb = 16});
    EXPECT_EQ(run("COUNTER", " /EMS /A=9"), 0);
    EXPECT_NE(o->messages.find("error 7"), std::string::npos) << o->messages;
    EXPECT_EQ(m->ems().free_pages(), 1);
  }
}

TEST_F(ResidentTest, FailedSwapInIsUndoneAndThePopUpSkipped) {
  pc::FaultyFiles faulty(files);
  // Two pieces come in, the third read fails once.
  faulty.read_error_after("COUNTER", 2048, 1);
  boot();
  m->dos().set_files(&faulty);
  run("COUNTER", " /DISK");
  run("MEMFILL", " 3000", {key(kHot), tick(), key(kHot), tick(), key(kCtrlZ)});
  EXPECT_EQ(o->counts, std::vector<uint16_t>{1}) << "the first pop-up was skipped, the second ran";
  const std::string screen = screen_text();
  EXPECT_NE(screen.find("pattern intact"), std::string::npos) << screen;
  m->dos().set_files(&files);
}

}  // namespace

namespace {

using namespace keys;

// A read that fails once on the way out is retried from where it stopped.
TEST_F(ResidentTest, FailedSwapOutIsRetried) {
  boot();
  run("COUNTER", " /DISK");
  const uint32_t blocks = resident::Swap(*m, o->seg).image_bytes() - resident::Swap::kBlocksAt;
  // The same again, with the third piece's read on the way out failing once.
  o = std::make_shared<counter::Observer>();
  pc::FaultyFiles faulty(files);
  faulty.read_error_after("COUNTER", blocks + 2048, 1);
  boot();
  m->dos().set_files(&faulty);
  int critical = 0;
  const pc::FarPtr spy(0x9000, 0);
  m->place_routine(spy, "INT 24h spy", [&](pc::Machine&, pc::Regs& r) {
    ++critical;
    r.set_al(pc::Dos::kFail);
  });
  m->set_vector(0x24, spy);
  run("COUNTER", " /DISK");
  run("MEMFILL", " 3000", {key(kHot), tick(), key(kHot), tick(), key(kCtrlZ)});
  EXPECT_EQ(critical, 1);
  EXPECT_EQ(o->counts, (std::vector<uint16_t>{1, 2}));
  EXPECT_NE(screen_text().find("pattern intact"), std::string::npos);
  m->dos().set_files(&files);
}

// MEMFILL notices memory that a pop-up did change.
TEST_F(ResidentTest, MemFillReportsDamage) {
  boot();
  run("COUNTER", " /NOS");
  o->during = [&](pc::Machine& mm, resident::Kernel&) {
    pc::arena::walk(mm.mem, pc::layout::kFirstMcbSeg, [&](pc::arena::Block& b) {
      if (b.size != 2000 || b.owner == 0) return true;
      mm.mem.write8(pc::FarPtr(uint16_t(b.seg() + 5), 3), uint8_t(~progs::fill_pattern(pc::FarPtr(uint16_t(b.seg() + 5), 3).linear())));
      return false;
    });
  };
  run("MEMFILL", " 2000", {key(kHot), tick(), key(kCtrlZ)});
  EXPECT_NE(screen_text().find("pattern damaged at "), std::string::npos) << screen_text();
  EXPECT_NE(screen_text().find(":0003"), std::string::npos);
}

// The machine ends with copies resident: each gives back its swap image,
// the swap file by the full name it was made with, whatever directory is
// current by then; a file of that name elsewhere stays.
TEST_F(ResidentTest, MachineEndGivesBackEverySwapImage) {
  std::filesystem::create_directory("elsewhere");
  std::ofstream("elsewhere/" + std::string(counter::kSwapFile)) << "not ours";
  boot();
  ASSERT_EQ(run("COUNTER", " /DISK"), 0);
  ASSERT_TRUE(resident_now());
  ASSERT_TRUE(std::filesystem::exists(counter::kSwapFile));
  std::filesystem::current_path("elsewhere");
  resident::end_resident_copies(*m);
  std::filesystem::current_path(dir.path());
  EXPECT_FALSE(std::filesystem::exists(counter::kSwapFile));
  EXPECT_TRUE(std::filesystem::exists("elsewhere/" + std::string(counter::kSwapFile)));

  o = std::make_shared<counter::Observer>();
  boot(pc::MachineConfig{.ems_kb = 256});
  const int free_before = m->ems().free_pages();
  ASSERT_EQ(run("COUNTER", " /EMS"), 0);
  ASSERT_LT(m->ems().free_pages(), free_before);
  resident::end_resident_copies(*m);
  EXPECT_EQ(m->ems().free_pages(), free_before);
}

}  // namespace
