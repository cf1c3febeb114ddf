// Measures how many bytes the terminal display writes per key press on the
// builder's main form, against a full redraw of the same screen: a focus
// move, a typed character, and a window opened and closed (message box and
// colour picker).
//
//   bench_forms
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builder/settings.h"
#include "forms/context.h"
#include "forms/main_form.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/terminal_display.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "screen/screen.h"

namespace {

struct Step {
  std::string group;  // what the key does
  pc::KeyPress key;
};

struct Stop {};

pc::KeyPress named(const char* name, uint8_t shift = 0) { return *host::named_key_press(name, shift); }
pc::KeyPress typed(char c) { return host::char_key_press(uint8_t(c), 0); }
pc::KeyPress alt(char letter) { return host::char_key_press(uint8_t(letter), pc::kAlt); }

// At every wait for a key: flush the display, book the bytes to the step
// whose key was last given, give the next key.
class Measurer : public pc::Driver {
 public:
  explicit Measurer(std::vector<Step> steps) : steps_(std::move(steps)) {}

  void idle(pc::Machine& m, pc::Wait reason) override {
    if (reason == pc::Wait::time) {
      m.add_ticks(1);
      return;
    }
    const size_t bytes = flush(m).size();
    if (!current_.empty()) {
      totals_[current_] += bytes;
      counts_[current_] += 1;
    }
    current_.clear();
    if (next_ == steps_.size()) {
      // The same screen drawn whole, as after a resize.
      display_.invalidate();
      full_ = flush(m).size();
      throw Stop{};
    }
    current_ = steps_[next_].group;
    m.press_key(steps_[next_++].key);
  }

  void report() const {
    std::printf("%-34s %8s %8s %10s\n", "key press", "presses", "bytes", "per press");
    for (const auto& [group, total] : totals_) {
      const int n = counts_.at(group);
      std::printf("%-34s %8d %8zu %10.1f  (%.2f%% of a full redraw)\n", group.c_str(), n, total,
                  double(total) / n, 100.0 * double(total) / n / double(full_));
    }
    std::printf("%-34s %8s %8zu\n", "full redraw of the form", "", full_);
  }

 private:
  std::string flush(pc::Machine& m) {
    pc::Bios& b = m.bios();
    int row = 0, col = 0;
    b.cursor(b.active_page(), row, col);
    const bool visible = !((b.cursor_shape() >> 8) & 0x20);
    return display_.flush(m.mem.raw() + b.cell_address(b.active_page(), 0, 0).linear(), b.columns(),
                          pc::Bios::kRows, row, col, visible);
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  std::string current_;
  host::TerminalDisplay display_;
  std::map<std::string, size_t> totals_;
  std::map<std::string, int> counts_;
  size_t full_ = 0;
};

}  // namespace

int main() {
  std::vector<Step> steps;
  // Focus moves: Tab round all eighteen items, twice.
  for (int i = 0; i < 36; ++i) steps.push_back({"focus move (Tab)", named("Tab")});
  for (int i = 0; i < 8; ++i) steps.push_back({"focus move (Alt+letter)", alt(i % 2 ? 'd' : 'p')});
  // Typing into "Name of Text File": the first key replaces the selected
  // value, the rest are typed one after the other.
  steps.push_back({"focus move (Alt+letter)", alt('n')});
  for (char c : std::string("chapter-one.txt")) steps.push_back({"typed character", typed(c)});
  for (int i = 0; i < 5; ++i) steps.push_back({"cursor move in a field (Left)", named("Left")});
  for (int i = 0; i < 4; ++i) {
    steps.push_back({"message box open (F10, no file)", named("F10")});
    steps.push_back({"message box close (Enter)", named("Enter")});
  }
  for (int i = 0; i < 4; ++i) {
    steps.push_back({"colour picker open (Alt+X)", alt('x')});
    steps.push_back({"colour picker move (Right)", named("Right")});
    steps.push_back({"colour picker close (Esc)", named("Esc")});
  }

  pc::Machine m;
  Measurer measurer(steps);
  m.set_driver(&measurer);
  m.set_transfer_area(0, pc::FarPtr(0x1F40, 0));  // no program runs: PSP 0
  m.dos().set_dta(pc::FarPtr(0x1F60, 0));  // as a program's PSP would give it
  screen::Screen s(m, pc::FarPtr(0x1F00, 0));
  forms::Context c(m, s, pc::FarPtr(0x1F10, 0));
  c.edit.insert_mode = true;
  builder::Settings settings;
  settings.set_defaults();
  try {
    forms::main_form(c, settings);
  } catch (const Stop&) {
  }
  measurer.report();
  return 0;
}
