#pragma once
// A machine with COUNTER, the shipped small programs and a host directory,
// driven by a queue of key presses and ticks handed out whenever a program
// waits.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "counter_program.h"
#include "host/files/posix_files.h"
#include "pc/arena.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/layout.h"
#include "pc/machine.h"
#include "progs/progs.h"
#include "temp_dir.h"

namespace keys {
constexpr pc::KeyPress kHot{0x2E, 0, pc::kCtrl | pc::kAlt};
constexpr pc::KeyPress kHotShift{0x2E, 0, pc::kCtrl | pc::kAlt | pc::kLeftShift};
constexpr pc::KeyPress kAltC{0x2E, 0, pc::kAlt};
constexpr pc::KeyPress kA{0x1E, 'a', 0};
constexpr pc::KeyPress kCtrlZ{0x2C, 0x1A, pc::kCtrl};
}  // namespace keys

// One step of what the user does: a key, or some ticks.
struct Step {
  pc::KeyPress key{};
  int ticks = 0;
};
inline Step tick(int n = 1) { return Step{{}, n}; }
inline Step key(pc::KeyPress k) { return Step{k, 0}; }

class Feed : public pc::Driver {
 public:
  std::deque<Step> steps;
  void idle(pc::Machine& m, pc::Wait) override {
    if (steps.empty()) {
      // A program still waiting when the steps ran out would wait for ever.
      if (++dry_ > 10000) m.fault("test feed ran dry");
      m.add_ticks(1);
      return;
    }
    Step s = steps.front();
    steps.pop_front();
    if (s.ticks > 0) m.add_ticks(uint32_t(s.ticks));
    else m.press_key(s.key);
  }

 private:
  int dry_ = 0;
};

struct ResidentTest : ::testing::Test {
  TempDir dir;
  host::PosixFiles files;
  std::unique_ptr<pc::Machine> m;
  Feed feed;
  std::shared_ptr<counter::Observer> o = std::make_shared<counter::Observer>();

  void boot(pc::MachineConfig c = {}) {
    m = std::make_unique<pc::Machine>(c);
    m->dos().set_files(&files);
    progs::install(m->dos());
    counter::install(*m, o);
    m->set_driver(&feed);
  }
  int run(const std::string& name, const std::string& tail = "", std::deque<Step> steps = {}) {
    feed.steps = std::move(steps);
    return m->dos().run(name, tail);
  }
  bool resident_now() const { return (m->dos().last_exit() & 0xFF00) == 0x0300; }
  // Blocks the PSP owns, header segments.
  int blocks_owned(uint16_t psp) const {
    int n = 0;
    pc::arena::walk(m->mem, pc::layout::kFirstMcbSeg, [&](pc::arena::Block& b) {
      n += b.owner == psp;
      return true;
    });
    return n;
  }
  uint16_t block_size(uint16_t psp) const { return m->mem.read16(pc::FarPtr(uint16_t(psp - 1), 3)); }
  std::string screen_text() const {
    std::string s;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) s += char(m->mem.read8(m->bios().cell_address(0, row, col)));
      s += '\n';
    }
    return s;
  }
  std::string log() const { return dir.read("KEYECHO.LOG"); }
  std::string swap_file() const { return dir.read(counter::kSwapFile); }
};
