// The bridge in a machine with a resident program: a real Linux program in
// a pseudo-terminal, keys through the PC's keyboard, its screen in video
// memory.
#include "qmdos/bridge.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "../resident/counter_program.h"
#include "host/files/posix_files.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "progs/progs.h"
#include "capture/capture.h"
#include "temp_dir.h"

namespace {

std::string row_text(pc::Machine& m, int row) {
  std::string s;
  const uint32_t at = m.bios().cell_address(0, row, 0).linear();
  for (int c = 0; c < 80; ++c) s.push_back(char(m.mem.read8(at + uint32_t(c * 2))));
  return s;
}

bool screen_has(pc::Machine& m, const std::string& text) {
  for (int r = 0; r < 25; ++r)
    if (row_text(m, r).find(text) != std::string::npos) return true;
  return false;
}

// Hands out keys when the screen is ready for them, and time meanwhile.
class Driver : public host::WatchingDriver {
 public:
  struct Step {
    std::function<bool(pc::Machine&)> when;
    pc::KeyPress key;
  };
  std::deque<Step> steps;

  void set_watch(host::FdWatch w) override { watch_ = std::move(w); }
  void idle(pc::Machine& m, pc::Wait) override {
    if (++rounds_ > 1000) m.fault("the test waited too long");
    const int fd = watch_.fds ? watch_.fds()[0] : -1;
    if (fd >= 0) {
      struct pollfd p {fd, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) watch_.ready();
    } else {
      ::usleep(2000);  // the program's end is seen a little after its terminal's
    }
    if (!steps.empty() && steps.front().when(m)) {
      m.press_key(steps.front().key);
      steps.pop_front();
      return;
    }
    m.add_ticks(1);
  }

 private:
  host::FdWatch watch_;
  int rounds_ = 0;
};

struct BridgeTest : ::testing::Test {
  TempDir dir;
  host::PosixFiles files;
  pc::Machine m;
  Driver driver;
  std::shared_ptr<counter::Observer> o = std::make_shared<counter::Observer>();

  BridgeTest() {
    m.dos().set_files(&files);
    progs::install(m.dos());
    counter::install(m, o);
    m.set_driver(&driver);
  }
  int run(qmdos::BridgeOptions options) {
    m.dos().add_program("QMDOS", [this, options] {
      return std::make_unique<qmdos::BridgeProgram>(options, &driver);
    });
    return m.dos().run("QMDOS", "");
  }
};

auto shows(const std::string& text) {
  return [text](pc::Machine& m) { return screen_has(m, text); };
}

TEST_F(BridgeTest, KeysGoThroughTheResidentProgramToTheChild) {
  qmdos::BridgeOptions options;
  options.argv = {"sh", "-c", "printf '\\033[1;31mRED\\033[0m ready\\n'; read x; echo \"got:$x\"; exit 5"};
  options.first = {{"COUNTER", ""}};
  driver.steps = {
      {shows("ready"), {0x23, 'h', 0}},
      {shows("ready"), {0x17, 'i', 0}},
      {shows("ready"), {0x2E, 0, pc::kCtrl | pc::kAlt}},  // the hot key: a pop-up
      // Enter only once the pop-up has come and gone, or the child may end
      // before the tick that starts it.
      {[this](pc::Machine&) { return o->pop_ups == 1; }, {0x1C, 0x0D, 0}},
  };
  EXPECT_EQ(run(options), 5);
  EXPECT_EQ(o->pop_ups, 1) << o->messages;
  // The hot key never reached the program: it read exactly what was typed.
  EXPECT_TRUE(screen_has(m, "got:hi")) << row_text(m, 1) << "|" << row_text(m, 2);
  // What the resident program said at its start comes before the child's output.
  EXPECT_EQ(row_text(m, 0).substr(0, 9), "installed");
  const uint32_t at = m.bios().cell_address(0, 1, 0).linear();
  EXPECT_EQ(m.mem.read8(at), 'R');
  EXPECT_EQ(m.mem.read8(at + 1), 0x0C);  // bold red: bright red
  EXPECT_EQ(m.mem.read8(at + 2 * 4 + 1), 0x07);
}

TEST_F(BridgeTest, PopUpFreezesTheScreenUntilItEnds) {
  qmdos::BridgeOptions options;
  // The program writes on after the pop-up's key, while the pop-up is up.
  options.argv = {"sh", "-c", "echo first; read x; sleep 0.2; echo second; read y"};
  options.first = {{"COUNTER", ""}};
  std::string during_pop_up;
  o->during = [&](pc::Machine& mm, resident::Kernel&) {
    for (int i = 0; i < 80; ++i) mm.wait_point();  // time passes inside the pop-up
    during_pop_up = row_text(mm, 1);
  };
  driver.steps = {
      {shows("first"), {0x1C, 0x0D, 0}},
      {shows("first"), {0x2E, 0, pc::kCtrl | pc::kAlt}},
      {shows("second"), {0x1C, 0x0D, 0}},
  };
  EXPECT_EQ(run(options), 0);
  EXPECT_EQ(o->pop_ups, 1) << o->messages;
  EXPECT_EQ(during_pop_up.find("second"), std::string::npos) << during_pop_up;
}

TEST_F(BridgeTest, ExitStatusOfTheChild) {
  struct Case {
    std::vector<std::string> argv;
    int status;
  };
  const Case cases[] = {{{"true"}, 0}, {{"sh", "-c", "exit 77"}, 77}, {{"sh", "-c", "kill -KILL $$"}, 137},
                        {{"/no/such/program"}, 127}};
  for (const Case& c : cases) {
    qmdos::BridgeOptions options;
    options.argv = c.argv;
    EXPECT_EQ(run(options), c.status) << c.argv.back();
  }
}

// A program EXECed by the foreground program runs with interrupts on, so
// the swapping copy it asks to go can pop up and remove itself.
TEST_F(BridgeTest, UtilityStartedByTheBridgeIsRemovedByASecondCopy) {
  capture::install(m.dos());
  qmdos::BridgeOptions options;
  options.argv = {"true"};
  options.first = {{"QMCAPTUR", ""}, {"QMCAPTUR", "/R"}};
  EXPECT_EQ(run(options), 0);
  EXPECT_TRUE(screen_has(m, "TSR uninstalled.")) << row_text(m, 6);
}

// Megabytes of random output, rich in what hung the terminal model
// (repeats after strings and control characters), end with the program.
TEST_F(BridgeTest, RandomFloodEndsWithTheProgram) {
  std::mt19937 rng(1213);
  static const char* const kPieces[] = {"\x1b[b", "\x1b[9b", "\x1b]", "\x1bP", "\x07", "\x1b\\",
                                        "\xcc\x81", "\xc2\x90", "\x1bN", "\r\n"};
  std::string out;
  while (out.size() < 4000000) {
    if (rng() % 4 == 0) out += kPieces[rng() % 10];
    else out.push_back(char(rng() & 0xFF));
  }
  dir.write("flood.bin", out);
  qmdos::BridgeOptions options;
  options.argv = {"cat", dir.path() + "/flood.bin"};
  EXPECT_EXIT(
      {
        ::alarm(120);
        std::_Exit(run(options));
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
