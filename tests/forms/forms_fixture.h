#pragma once
// A fresh machine with a forms context, keys pressed by name, and a
// driver that runs the test's next stage whenever the dialog waits for a
// key: a stage may look at the screen and press more keys. A dialog that
// waits with nothing left to read ends the test instead of hanging.
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forms/context.h"
#include "pc/machine.h"
#include "screen/screen.h"

namespace forms_test {

using Rows = std::vector<std::string>;

struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("the dialog waits for a key the test did not give") {}
};

class StageDriver : public pc::Driver {
 public:
  void idle(pc::Machine& m, pc::Wait reason) override;
  std::deque<std::function<void()>> stages;
  int key_waits = 0;
};

// Attribute legend: '.' 07h  '#' 70h  'H' 7Fh  'r' 47h  'R' 4Fh  's' 08h
// 'b' 17h  'o' 06h  '?' anything else.
char legend(uint8_t attr);

class FormsTest {
 public:
  FormsTest();
  // Words are key names ("Tab", "F10", "Alt+N", "Ctrl+K", "Shift+Tab",
  // "Space") or "text" in quotes, typed character by character.
  void keys(const std::vector<std::string>& words);
  // Runs when the dialog next waits for a key.
  void then(std::function<void()> stage) { driver.stages.push_back(std::move(stage)); }

  Rows text(int top, int left, int bottom, int right) const;
  Rows attrs(int top, int left, int bottom, int right) const;
  // The whole of page 0, characters and attributes.
  std::vector<uint8_t> video() const;
  // Fills the screen with a pattern of characters and colours, so that a
  // window that does not restore exactly shows.
  void fill_pattern();
  int cursor_row() { return s.cursor_row(); }
  int cursor_column() { return s.cursor_column(); }
  bool cursor_hidden() const;

  pc::Machine m;
  StageDriver driver;
  screen::Screen s;
  forms::Context c;
};

}  // namespace forms_test
