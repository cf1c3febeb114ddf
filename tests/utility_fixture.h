/*
 * Builds a simulated PC for the utility tests: a Machine using a FaultyFiles over PosixFiles, with
 * a TempDir as the current directory, the progs, capture and tints programs installed, and PAINTER
 * added as a lambda program. UFeed drives it: each time a program waits, it runs every check at
 * the front of its queue and then applies one key press or tick. run loads that queue before
 * starting a program, so each check sees the screen as it is while the program waits. Screen
 * helpers take one-based rows and columns on BIOS page 0.
 */
#pragma once
// A machine with both resident utilities, the small programs and PAINTER: a
// foreground program that fills the screen with a known pattern, then logs
// every key it reads through the BIOS until Ctrl+Z. The driver hands out
// keys, ticks and checks one at a time whenever a program waits.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "host/files/posix_files.h"
#include "lambda_program.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/arena.h"
#include "pc/faulty_files.h"
#include "pc/key_press.h"
#include "pc/layout.h"
#include "pc/machine.h"
#include "progs/progs.h"
#include "temp_dir.h"
#include "tints/tints.h"

namespace ukeys {
// The two hotkeys share scan code 2Eh and differ only in shift state; neither carries a character.
constexpr pc::KeyPress kCapture{0x2E, 0, pc::kCtrl | pc::kAlt};
constexpr pc::KeyPress kTints{0x2E, 0, pc::kAlt | pc::kLeftShift};
constexpr pc::KeyPress kEsc{0x01, 0x1B, 0};
constexpr pc::KeyPress kEnter{0x1C, 0x0D, 0};
constexpr pc::KeyPress kUp{0x48, 0, 0}, kDown{0x50, 0, 0}, kLeft{0x4B, 0, 0}, kRight{0x4D, 0, 0};
constexpr pc::KeyPress kF1{0x3B, 0, 0}, kF10{0x44, 0, 0};
constexpr pc::KeyPress kCtrlZ{0x2C, 0x1A, pc::kCtrl};
constexpr pc::KeyPress kCtrlC{0x2E, 0x03, pc::kCtrl};
constexpr pc::KeyPress kCtrlBreak{0x46, 0, pc::kCtrl};
inline pc::KeyPress shifted(pc::KeyPress k) { return pc::KeyPress{k.scan, k.ch, uint8_t(k.shift | pc::kLeftShift)}; }
// The keypad's arrow keys with NumLock off and Shift held give digits.
inline pc::KeyPress keypad_digit(char d) {
  // 8, 2 and 4 take the up, down and left scan codes; any other digit gets right's, 4Dh.
  const uint8_t scan = d == '8' ? 0x48 : d == '2' ? 0x50 : d == '4' ? 0x4B : 0x4D;
  return pc::KeyPress{scan, uint8_t(d), pc::kLeftShift};
}
inline pc::KeyPress ch(char c) {
  const uint8_t scan = c >= 'a' && c <= 'z' ? 0x1E : 0x02;  // the scan code does not matter here
  return pc::KeyPress{scan, uint8_t(c), 0};
}
}  // namespace ukeys

// idle tries check first, then ticks above zero, else presses key, so a step with nothing set
// presses a zero key.
struct UStep {
  pc::KeyPress key{};
  int ticks = 0;
  std::function<void()> check;
};
inline UStep press(pc::KeyPress k) { return UStep{k, 0, nullptr}; }
inline UStep ticks(int n = 1) { return UStep{{}, n, nullptr}; }
inline UStep check(std::function<void()> f) { return UStep{{}, 0, std::move(f)}; }
inline std::vector<UStep> typed(const std::string& s) {
  std::vector<UStep> v;
  for (char c : s) v.push_back(press(pc::KeyPress{0x10, uint8_t(c), 0}));
  return v;
}

class UFeed : public pc::Driver {
 public:
  std::deque<UStep> steps;
  // Every leading check runs before anything changes, then at most one key or tick is applied.
  // With the queue empty it adds a tick on each call and faults after more than 10000 such calls;
  // dry_ is never reset, so they count over the feed's life.
  void idle(pc::Machine& m, pc::Wait) override {
    while (!steps.empty() && steps.front().check) {
      auto f = std::move(steps.front().check);
      steps.pop_front();
      f();
    }
    if (steps.empty()) {
      if (++dry_ > 10000) m.fault("test feed ran dry");
      m.add_ticks(1);
      return;
    }
    UStep s = steps.front();
    steps.pop_front();
    if (s.ticks > 0) m.add_ticks(uint32_t(s.ticks));
    else m.press_key(s.key);
  }

 private:
  int dry_ = 0;
};

class Bells : public pc::ConsoleSink {
 public:
  int count = 0;
  // Counts each BEL (07h) written by teletype; position and cursor moves are ignored.
  void teletype(uint8_t c, int, int) override { count += c == 0x07; }
  void cursor_moved(int, int, int, int) override {}
};

struct UtilityTest : ::testing::Test {
  TempDir dir;
  host::PosixFiles files;
  pc::FaultyFiles faulty{files};
  std::unique_ptr<pc::Machine> m;
  UFeed feed;
  Bells bells;
  std::vector<int> painter_keys;  // character, or minus the scan code
  int painter_sleep = 0;          // ticks PAINTER waits before reading keys

  // Must run before any helper that reads the screen or memory, since they all go through m.
  void boot(pc::MachineConfig c = {}) {
    m = std::make_unique<pc::Machine>(c);
    m->dos().set_files(&faulty);
    progs::install(m->dos());
    capture::install(m->dos());
    tints::install(m->dos());
    m->set_driver(&feed);
    m->set_console(&bells);
    add_lambda(*m, "PAINTER", [this](pc::Machine& mm, const pc::Process&) {
      paint();
      mm.bios().set_cursor(0, 7, 3);
      const pc::FarPtr tick(pc::layout::kBiosDataSeg, pc::layout::bda::kTicks);
      // With painter_sleep zero the loop never waits.
      const uint32_t until = mm.mem.read32(tick) + uint32_t(painter_sleep);
      while (mm.mem.read32(tick) < until) mm.wait_point(pc::Wait::time);
      for (;;) {
        pc::Regs r;
        r.set_ah(0x00);
        mm.interrupt(0x16, r);
        // Extended keys have AL zero and are logged as minus AH, so F10 gives -68. Ctrl+Z (1Ah)
        // ends the program and is not logged.
        const int key = r.al() ? r.al() : -int(r.ah());
        if (key == 0x1A) return 0;
        painter_keys.push_back(key);
      }
    }, 16 * 1024);
  }
  // Replaces any steps left from an earlier run.
  int run(const std::string& name, const std::string& tail = "", std::vector<UStep> steps = {}) {
    feed.steps.assign(steps.begin(), steps.end());
    return m->dos().run(name, tail);
  }
  // A high byte of 3 in the last exit code means the program stayed resident.
  bool resident_now() const { return (m->dos().last_exit() & 0xFF00) == 0x0300; }

  // The pattern: every character but 00h, attributes that are never a box
  // colour of the capture utility.
  static uint16_t pattern(int row, int col) {
    // Characters fall in 20h to FEh and attributes in 80h to EFh. Worked: row 1, column 1 gives
    // character 2Ah on attribute 86h.
    const uint8_t c = uint8_t(0x20 + (row * 7 + col * 3) % 0xDF);
    const uint8_t a = uint8_t(0x80 + (row * 5 + col) % 0x70);
    return uint16_t(a << 8 | c);
  }
  void paint() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) m->mem.write16(cell(r, c), pattern(r, c));
  }
  void clear_screen() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) m->mem.write16(cell(r, c), 0x0720);
    m->bios().set_cursor(0, 0, 0);
  }
  // Turns a one-based row and column into the page-0 cell the BIOS reports.
  pc::FarPtr cell(int row, int col) { return m->bios().cell_address(0, row - 1, col - 1); }
  uint8_t attr(int row, int col) { return m->mem.read8(cell(row, col) + 1); }
  std::string text(int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(m->mem.read8(cell(row, col + i)));
    return s;
  }
  bool screen_is_pattern() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (m->mem.read16(cell(r, c)) != pattern(r, c)) return false;
    return true;
  }
  // The last line a program printed.
  std::string last_line() {
    // Scans up from row 25, trimming trailing spaces; an all-blank screen gives an empty string.
    for (int r = 25; r >= 1; --r) {
      std::string s = text(r, 1, 80);
      const size_t end = s.find_last_not_of(' ');
      if (end != std::string::npos) return s.substr(0, end + 1);
    }
    return {};
  }
  std::vector<uint32_t> vectors() {
    std::vector<uint32_t> v(256);
    // Reads the 256 interrupt vectors, four bytes each, from address 0.
    for (int i = 0; i < 256; ++i) v[size_t(i)] = m->mem.read32(uint32_t(i * 4));
    return v;
  }
};
