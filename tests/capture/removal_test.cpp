// Start-up of both utilities: their messages, installation with each kind
// of swapping, and removal, alone and both resident, in and out of order.
#include <gtest/gtest.h>

#include <filesystem>

#include "resident/utility.h"
#include "utility_fixture.h"

namespace {

using namespace ukeys;

struct StartUpTest : UtilityTest {
  // The last n lines printed, joined by "|".
  std::string last_lines(int n) {
    std::vector<std::string> lines;
    for (int r = 25; r >= 1 && int(lines.size()) < n; --r) {
      std::string s = text(r, 1, 80);
      const size_t end = s.find_last_not_of(' ');
      if (end == std::string::npos) continue;
      lines.insert(lines.begin(), s.substr(0, end + 1));
    }
    std::string joined;
    for (const std::string& l : lines) joined += (joined.empty() ? "" : "|") + l;
    return joined;
  }
  bool exists(const std::string& name) { return std::filesystem::exists(dir.path() + "/" + name); }
  // Each utility pops up over PAINTER and goes away with Esc.
  void both_work(bool capture = true, bool tints = true) {
    if (capture) {
      bool seen = false;
      run("PAINTER", "", {press(kCapture), ticks(1), check([&] { seen = attr(5, 10) == 0x70 && attr(25, 1) == 0x70; }),
                          press(kEsc), press(kCtrlZ)});
      EXPECT_TRUE(seen) << "the capture box";
      EXPECT_TRUE(screen_is_pattern());
    }
    if (tints) {
      bool seen = false;
      run("PAINTER", "", {press(kTints), ticks(1), check([&] { seen = text(13, 21, 3) == "-=\xF0"; }), press(kEsc),
                          press(kCtrlZ)});
      EXPECT_TRUE(seen) << "the colour chooser";
      EXPECT_TRUE(screen_is_pattern());
    }
    EXPECT_TRUE(painter_keys.empty());
  }
  std::string remove(const char* utility) {
    clear_screen();
    run(utility, " /R");
    return last_line();
  }
};

TEST_F(StartUpTest, MessagesOfEachPath) {
  struct Case {
    const char* what;
    uint32_t ems_kb;
    const char* program;
    const char* tail;
    std::string want;  // the last lines
    bool resident;
  };
  const std::string cap = "Press <Ctrl+Alt+C> to activate", tin = "Press <Alt+LeftShift+C> to activate";
  const Case cases[] = {
      {"EMS", 1024, "QMCAPTUR", "", "TSR Installed.  EMS swapping enabled|" + cap, true},
      {"lower-case /nos", 1024, "QMTINTS", " /nos", "TSR Installed.  Swapping disabled|" + tin, true},
      {"disk", 0, "QMCAPTUR", "", "TSR Installed.  Disk swapping enabled|" + cap, true},
      {"/R with /NOS removes only", 1024, "QMTINTS", " /NOS /R", "Quillmere. All rights reserved.|TSR not installed",
       false},
      {"any word with /R", 1024, "QMCAPTUR", " /remove", "TSR not installed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot(pc::MachineConfig{.ems_kb = c.ems_kb});
    EXPECT_EQ(run(c.program, c.tail), 0);
    EXPECT_EQ(resident_now(), c.resident);
    const int n = int(std::count(c.want.begin(), c.want.end(), '|')) + 1;
    std::string got = last_lines(n);
    if (n == 2 && !c.resident) got = got.substr(got.find("Quillmere. All"));
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(StartUpTest, NoSwappingPossibleAndSecondStarts) {
  boot(pc::MachineConfig{.ems_kb = 0});
  faulty.disk_full_after(0);
  ASSERT_EQ(run("QMTINTS"), 0);
  EXPECT_TRUE(resident_now());
  EXPECT_EQ(last_lines(2), "TSR Installed.|Press <Alt+LeftShift+C> to activate");
  EXPECT_FALSE(exists("QMTINTS.$$$"));
  faulty.disk_full_after(~0ull);
  ASSERT_EQ(run("QMCAPTUR"), 0);
  EXPECT_EQ(bells.count, 0);
  EXPECT_TRUE(exists("QMCAPTUR.$$$"));

  clear_screen();
  EXPECT_EQ(run("QMTINTS", " /nos"), 0);
  EXPECT_FALSE(resident_now());
  EXPECT_EQ(last_line(), "TSR already installed.  Press <Alt+LeftShift+C> to activate");
  EXPECT_EQ(bells.count, 0) << "the colour-code utility does not beep";
  clear_screen();
  EXPECT_EQ(run("QMCAPTUR"), 0);
  EXPECT_EQ(last_line(), "TSR already installed.  Press <Ctrl+Alt+C> to activate");
  EXPECT_EQ(bells.count, 1) << "the capture utility beeps";
  both_work();
}

TEST_F(StartUpTest, BothResidentRemovedInReverseOrderOnly) {
  struct Case {
    const char* what;
    uint32_t ems_kb;
    const char* tail;
  };
  const Case cases[] = {{"EMS", 1024, ""}, {"disk", 0, ""}, {"no swapping", 1024, " /NOS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot(pc::MachineConfig{.ems_kb = c.ems_kb});
    const std::vector<uint32_t> before = vectors();
    run("QMCAPTUR", c.tail);
    run("QMTINTS", c.tail);
    both_work();
    EXPECT_EQ(remove("QMCAPTUR"), resident::kMsgRefused);
    both_work();
    const bool disk = c.ems_kb == 0;
    EXPECT_EQ(exists("QMCAPTUR.$$$"), disk);
    EXPECT_EQ(exists("QMTINTS.$$$"), disk);
    EXPECT_EQ(remove("QMTINTS"), resident::kMsgUninstalled);
    EXPECT_FALSE(exists("QMTINTS.$$$"));
    both_work(true, false);
    EXPECT_EQ(remove("QMCAPTUR"), resident::kMsgUninstalled);
    EXPECT_FALSE(exists("QMCAPTUR.$$$"));
    EXPECT_EQ(vectors(), before);
    EXPECT_EQ(remove("QMCAPTUR"), resident::kMsgNotInstalled);
    EXPECT_EQ(remove("QMTINTS"), resident::kMsgNotInstalled);
    // Installed afresh, the colour pop-up starts from 07h again.
    run("QMTINTS", c.tail);
    run("PAINTER", "", {press(kTints), ticks(1), press(kEnter), press(kCtrlZ)});
    EXPECT_EQ(painter_keys, (std::vector<int>{'~', '7', '0'}));
    painter_keys.clear();
    EXPECT_EQ(remove("QMTINTS"), resident::kMsgUninstalled);
  }
}

TEST_F(StartUpTest, RequestNobodyAnswersRemovesTheCopyWithoutSwapping) {
  // The colour-code utility swaps and listens on the request interrupt; the
  // capture utility does not swap. Its removal request goes unanswered, so
  // it is removed directly.
  boot();
  run("QMTINTS");
  run("QMCAPTUR", " /NOS");
  EXPECT_EQ(remove("QMCAPTUR"), resident::kMsgUninstalled);
  EXPECT_EQ(remove("QMCAPTUR"), resident::kMsgNotInstalled) << "really gone";
  both_work(false, true);
  EXPECT_EQ(remove("QMTINTS"), resident::kMsgUninstalled);

  // The other way round.
  run("QMCAPTUR");
  run("QMTINTS", " /nos");
  EXPECT_EQ(remove("QMTINTS"), resident::kMsgUninstalled);
  EXPECT_EQ(remove("QMTINTS"), resident::kMsgNotInstalled);
  both_work(true, false);
}

TEST_F(StartUpTest, RequestTakenButRefusedIsReported) {
  // The swapping capture copy takes the request, then refuses at its pop-up
  // because the colour-code utility took its vectors later.
  boot();
  run("QMCAPTUR");
  run("QMTINTS", " /NOS");
  EXPECT_EQ(remove("QMCAPTUR"), resident::kMsgRefused);
  both_work();
  EXPECT_EQ(remove("QMTINTS"), resident::kMsgUninstalled);
  EXPECT_EQ(remove("QMCAPTUR"), resident::kMsgUninstalled);
}

TEST_F(StartUpTest, RequestWaitsForAPendingHotKey) {
  // A hot key still pending when "/R" asks: the copy answers 0000h; its
  // pop-up comes first, and the removal request is taken after it.
  boot();
  run("QMCAPTUR");
  const resident::kernel_data::Data copy{m->mem, uint16_t(m->mem.read16(pc::FarPtr(0, 0x2AA)))};
  copy.set16(resident::kernel_data::kCountdown, 18);
  copy.set16(resident::kernel_data::kRequestWord, 0);
  bool box = false;
  clear_screen();
  run("QMCAPTUR", " /R", {ticks(1), check([&] { box = attr(25, 1) == 0x70; }), press(kEsc)});
  EXPECT_TRUE(box);
  EXPECT_EQ(last_line(), resident::kMsgUninstalled);
  EXPECT_EQ(remove("QMCAPTUR"), resident::kMsgNotInstalled);
}

TEST_F(StartUpTest, WorkStorageIsSwappedWithTheUtility) {
  // Swapped out, the capture utility leaves only its kernel in memory; the
  // colour index it keeps in its own data comes back at the next pop-up.
  boot();
  run("QMCAPTUR");
  const uint16_t psp = m->mem.read16(pc::FarPtr(0, 0x2AA)) - 0x10;
  int blocks = 0;
  pc::arena::walk(m->mem, pc::layout::kFirstMcbSeg, [&](pc::arena::Block& b) {
    blocks += b.owner == psp;
    return true;
  });
  EXPECT_EQ(blocks, 1) << "the work storage went to the swap image";
  run("PAINTER", "", {press(kCapture), ticks(1), press(ch('c')), press(kEsc), press(kCtrlZ)});
  clear_screen();
  run("MEMFILL", " 200", {press(kCapture), ticks(1), check([&] { EXPECT_EQ(attr(5, 10), 0x1E); }), press(kEsc),
                         press(ch('k')), press(kCtrlZ)});
  EXPECT_EQ(last_line(), "pattern intact");
}

}  // namespace
