/*
 * Builds help topics and links for test files and drives a simulated machine through the help
 * viewer. The machine calls Driver::idle whenever the running program waits. A timed wait advances
 * the clock one tick. Any other wait runs the next queued step, which is either a batch of key
 * presses or a screen check. Once the steps are used up, the driver presses Esc, and it throws at
 * the fourth such wait, so a viewer that never ends fails instead of hanging. HelpFixture hooks
 * the fault-injecting file layer and the driver into the machine when it is built, runs test code
 * as a DOS program named TEST, and reads text, attributes, cursor and the whole page back from
 * video memory at segment 0xB800.
 */
#include "help_fixture.h"

#include <memory>
#include <sstream>
#include <stdexcept>

#include "help/viewer.h"
#include "helpc/writer.h"
#include "pc/cp437.h"
#include "host/terminal/key_decoder.h"
#include "pc/bios.h"
#include "pc/dos.h"

namespace help_test {

namespace {

class LambdaProgram : public pc::Program {
 public:
  using Body = std::function<int(pc::Machine&, const pc::Process&)>;
  explicit LambdaProgram(Body body) : body_(std::move(body)) {}
  const char* name() const override { return "TEST"; }
  int main(pc::Machine& m, const pc::Process& p) override { return body_(m, p); }

 private:
  Body body_;
};

pc::KeyPress key_named(const std::string& name) {
  // Shift+Tab is handled apart, as Tab with left Shift held.
  if (name == "Shift+Tab") return *host::named_key_press("Tab", pc::kLeftShift);
  if (auto k = host::named_key_press(name, 0)) return *k;
  // Any other single character that is not a key name becomes a plain character press. Longer
  // unknown names throw.
  if (name.size() == 1) return host::char_key_press(uint8_t(name[0]), 0);
  throw std::invalid_argument("no key " + name);
}

}  // namespace

helpc::Topic topic(int n, int lines, std::vector<helpc::Link> links) {
  helpc::Topic t;
  t.left = 2;
  t.top = 2;
  t.width = 30;
  t.height = 6;
  t.frame_style = 1;
  t.frame_attr = 0x1F;
  t.text_attr = 0x17;
  t.link_attr = 0x1E;
  t.selected_attr = 0x70;
  t.history_mode = 1;
  for (int i = 1; i <= lines; ++i) t.lines.push_back("t" + std::to_string(n) + " line " + std::to_string(i));
  // A topic with links starts with link 1 selected; a topic without links has none selected.
  t.initial_link = links.empty() ? 0 : 1;
  t.links = std::move(links);
  return t;
}

helpc::Link link(int line, int column, char key, int target, int extent) {
  helpc::Link l;
  l.line = line;
  l.column = column;
  l.key = uint8_t(key);
  l.target = target;
  l.extent = extent;
  return l;
}

void Driver::idle(pc::Machine& m, pc::Wait reason) {
  if (reason == pc::Wait::time) {
    // Timed waits advance the clock by one tick so they end without real time passing, and they
    // consume no step.
    m.add_ticks(1);
    return;
  }
  if (!steps_.empty()) {
    auto step = steps_.front();
    steps_.pop_front();
    step(m);
    return;
  }
  // Each idle call with no step left presses Esc. On the fourth one the viewer is taken as stuck,
  // and the test throws rather than waiting forever.
  if (++escapes_ > 3) throw std::runtime_error("the viewer does not end on Esc");
  m.press_key(key_named("Esc"));
}

void Driver::keys(const std::string& names) {
  std::istringstream in(names);
  std::vector<pc::KeyPress> presses;
  // Names are converted now, so an unknown name throws when the step is queued, not when it runs.
  // The whole batch is pressed at a single wait.
  for (std::string w; in >> w;) presses.push_back(key_named(w));
  steps_.push_back([presses](pc::Machine& m) {
    for (const pc::KeyPress& k : presses) m.press_key(k);
  });
}

void Driver::then(std::function<void()> check) {
  steps_.push_back([check](pc::Machine&) { check(); });
}

HelpFixture::HelpFixture() {
  // File access goes through the fault layer so tests can fail opens and reads, and the driver
  // answers every wait.
  m.dos().set_files(&faulty);
  m.set_driver(&driver);
}

void HelpFixture::write(const std::string& name, const helpc::HelpSource& src) {
  dir.write(name, helpc::write_help(src));
}

int HelpFixture::run(std::function<int(pc::Machine&, const pc::Process&)> body) {
  // The factory holds its own copy of body and is registered again on each run under the same
  // name.
  m.dos().add_program("TEST", [body] { return std::make_unique<LambdaProgram>(body); });
  return m.dos().run("TEST", "");
}

int HelpFixture::show(int topic) {
  int status = 0;
  run([&](pc::Machine& mm, const pc::Process& p) {
    // The screen's work area sits at offset 0 of the program's image segment.
    screen::Screen s(mm, pc::FarPtr(p.image_seg, 0));
    status = help::show_help(mm, s, topic);
    return 0;
  });
  return status;
}

std::string HelpFixture::text(int row, int c1, int c2) const {
  std::string out;
  for (int c = c1; c <= c2; ++c)
    out += pc::cp437_to_utf8(m.mem.read8(pc::FarPtr(0xB800, uint16_t(((row - 1) * 80 + c - 1) * 2))));
  return out;
}

uint8_t HelpFixture::attr(int row, int column) const {
  // The attribute byte follows its character, one past the same offset.
  return m.mem.read8(pc::FarPtr(0xB800, uint16_t(((row - 1) * 80 + column - 1) * 2 + 1)));
}

std::string HelpFixture::cursor() const {
  int row = 0, col = 0;
  auto& b = const_cast<pc::Machine&>(m).bios();
  b.cursor(b.active_page(), row, col);
  // Bit 5 of the cursor start line, the high byte of the shape, hides the cursor.
  const bool hidden = (b.cursor_shape() >> 8) & 0x20;
  if (hidden) return "hidden";
  // The BIOS position is 0-based; the result is 1-based like text() and attr().
  return std::to_string(row + 1) + "," + std::to_string(col + 1);
}

std::vector<uint8_t> HelpFixture::cells() const {
  // 80 x 25 cells, each a character and an attribute byte, make 4000 bytes.
  std::vector<uint8_t> out(80 * 25 * 2);
  m.mem.read_block(pc::FarPtr(0xB800, 0), out.data(), out.size());
  return out;
}

}  // namespace help_test
