/*
 * Builds a test machine whose screen state and forms context live at fixed segments, turns key
 * names into BIOS key presses, and reads the 80x25 text page back as rows of characters or
 * attribute letters. StageDriver is the machine's driver. A wait for time advances the clock one
 * tick, and a wait for a key runs the next queued stage. If the machine then still has nothing to
 * read, it throws OutOfKeys, so a dialog left without keys ends the test instead of hanging.
 */
#include "forms_fixture.h"

#include "pc/cp437.h"
#include "host/terminal/key_decoder.h"
#include "pc/bios.h"
#include "pc/dos.h"

namespace forms_test {

namespace {

// The screen state gets 100h bytes before the scratch area's segment begins.
constexpr pc::FarPtr kState{0x1F00, 0x0000};
constexpr pc::FarPtr kScratch{0x1F10, 0x0000};
constexpr pc::FarPtr kTransfer{0x1F40, 0x0000};
constexpr pc::FarPtr kDta{0x1F60, 0x0000};
constexpr uint16_t kVideo = 0xB800;

// Splits leading "Shift+", "Ctrl+" and "Alt+" into shift bits. A '+' at the start or end is the
// key itself, so "Ctrl++" gives Ctrl with '+'. Named keys are tried before single characters, and
// a capital letter becomes its lower-case key, so "Alt+N" carries no Shift.
pc::KeyPress key(const std::string& word) {
  uint8_t shift = 0;
  std::string rest = word;
  for (;;) {
    const size_t plus = rest.find('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
    const std::string mod = rest.substr(0, plus);
    if (mod == "Shift") shift |= pc::kLeftShift;
    else if (mod == "Ctrl") shift |= pc::kCtrl;
    else if (mod == "Alt") shift |= pc::kAlt;
    else throw std::invalid_argument("modifier " + mod);
    rest = rest.substr(plus + 1);
  }
  if (auto k = host::named_key_press(rest, shift)) return *k;
  if (rest.size() == 1) {
    char ch = rest[0];
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return host::char_key_press(uint8_t(ch), shift);
  }
  throw std::invalid_argument("key " + word);
}

}  // namespace

void StageDriver::idle(pc::Machine& m, pc::Wait reason) {
  if (reason == pc::Wait::time) {
    m.add_ticks(1);
    return;
  }
  ++key_waits;
  if (!stages.empty()) {
    auto stage = std::move(stages.front());
    stages.pop_front();
    stage();
  }
  // Reached both when the stage pressed no key and when no stage was left.
  if (!m.events_pending()) throw OutOfKeys();
}

char legend(uint8_t attr) {
  switch (attr) {
    case 0x07: return '.';
    case 0x70: return '#';
    case 0x7F: return 'H';
    case 0x47: return 'r';
    case 0x4F: return 'R';
    case 0x08: return 's';
    case 0x17: return 'b';
    case 0x06: return 'o';
    default: return '?';
  }
}

// s and c are built from m, so m must stay declared before them in the class.
FormsTest::FormsTest() : s(m, kState), c(m, s, kScratch) {
  m.set_driver(&driver);
  m.set_transfer_area(0, kTransfer);  // no program runs: PSP 0
  m.dos().set_dta(kDta);
}

void FormsTest::keys(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (!w.empty() && w[0] == '"') {
      // Characters between the quotes go in as they are, with no shift state and bytes past 127
      // included; capitals are not folded here.
      for (size_t i = 1; i + 1 < w.size(); ++i) m.press_key(host::char_key_press(uint8_t(w[i]), 0));
    } else {
      m.press_key(key(w));
    }
  }
}

Rows FormsTest::text(int top, int left, int bottom, int right) const {
  Rows rows;
  for (int r = top; r <= bottom; ++r) {
    std::string line;
    for (int col = left; col <= right; ++col)
      line += pc::cp437_to_utf8(m.mem.read8(pc::FarPtr(kVideo, uint16_t(((r - 1) * 80 + col - 1) * 2))));
    rows.push_back(line);
  }
  return rows;
}

Rows FormsTest::attrs(int top, int left, int bottom, int right) const {
  Rows rows;
  for (int r = top; r <= bottom; ++r) {
    std::string line;
    for (int col = left; col <= right; ++col)
      line += legend(m.mem.read8(pc::FarPtr(kVideo, uint16_t(((r - 1) * 80 + col - 1) * 2 + 1))));
    rows.push_back(line);
  }
  return rows;
}

std::vector<uint8_t> FormsTest::video() const {
  std::vector<uint8_t> v(80 * 25 * 2);
  m.mem.read_block(pc::FarPtr(kVideo, 0), v.data(), v.size());
  return v;
}

void FormsTest::fill_pattern() {
  for (int i = 0; i < 80 * 25; ++i) {
    m.mem.write8(pc::FarPtr(kVideo, uint16_t(i * 2)), uint8_t('a' + i % 26));
    // Periods of 26 and 7 make neighbouring cells differ in both character and colour.
    m.mem.write8(pc::FarPtr(kVideo, uint16_t(i * 2 + 1)), uint8_t(i % 7 + 0x11));
  }
}

bool FormsTest::cursor_hidden() const {
  // Bit 5 of the start line, the shape's high byte, marks the cursor as hidden; bios() needs a
  // non-const machine.
  return (const_cast<pc::Machine&>(m).bios().cursor_shape() >> 8) & 0x20;
}

}  // namespace forms_test
