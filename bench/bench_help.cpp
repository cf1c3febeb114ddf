// Measures what the help viewer writes when the text moves by one line
// (Down: the text area scrolled in video memory and one line drawn) against
// a full redraw of the text (PgDn: every line drawn), and what each costs on
// the terminal: video memory accesses (counted through the CGA retrace
// wait, which every access passes), cells changed, and the bytes the
// differential terminal display sends, against repainting the whole screen.
//
//   bench_help [LINES]   (default 200 lines in a 74 x 21 window)
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "help/viewer.h"
#include "helpc/writer.h"
#include "host/terminal/key_decoder.h"
#include "host/files/posix_files.h"
#include "host/terminal/terminal_display.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "screen/screen.h"

namespace {

// Every video memory access on a CGA waits for a retrace: two status reads
// when the port answers 0 and then 1.
class CountingScreen : public screen::Screen {
 public:
  using Screen::Screen;
  long reads = 0;

 protected:
  uint8_t status_in(uint16_t) override { return uint8_t(reads++ & 1); }
};

struct Sample {
  long accesses = 0;
  int cells_changed = 0;
  size_t terminal_bytes = 0;
  size_t full_repaint_bytes = 0;
};

class Bench : public pc::Driver, public pc::Program {
 public:
  Bench(std::deque<std::string> keys) : keys_(std::move(keys)) {}
  const char* name() const override { return "BENCH"; }

  int main(pc::Machine& m, const pc::Process& p) override {
    m_ = &m;
    CountingScreen s(m, pc::FarPtr(p.image_seg, 0));
    s.detect_adapter();
    screen_ = &s;
    status = help::show_help(m, s, 1);
    return 0;
  }

  void idle(pc::Machine& m, pc::Wait reason) override {
    if (reason == pc::Wait::time) {
      m.add_ticks(1);
      return;
    }
    sample();
    if (keys_.empty()) {
      m.press_key(*host::named_key_press("Esc", 0));
      return;
    }
    current_ = keys_.front();
    keys_.pop_front();
    m.press_key(*host::named_key_press(current_, 0));
  }

  std::vector<std::pair<std::string, Sample>> samples;
  int status = 0;

 private:
  void sample() {
    pc::Bios& b = m_->bios();
    const uint8_t* cells = m_->mem.raw() + b.cell_address(0, 0, 0).linear();
    std::vector<uint8_t> now(cells, cells + 80 * 25 * 2);
    int row = 0, col = 0;
    b.cursor(0, row, col);
    const bool visible = !((b.cursor_shape() >> 8) & 0x20);
    Sample s;
    s.accesses = (screen_->reads - last_reads_) / 2;
    for (size_t i = 0; i < now.size(); i += 2)
      s.cells_changed += (now[i] != last_[i] || now[i + 1] != last_[i + 1]);
    s.terminal_bytes = display_.flush(now.data(), 80, 25, row, col, visible).size();
    host::TerminalDisplay fresh;
    s.full_repaint_bytes = fresh.flush(now.data(), 80, 25, row, col, visible).size();
    if (!current_.empty()) samples.push_back({current_, s});
    last_ = now;
    last_reads_ = screen_->reads;
  }

  std::deque<std::string> keys_;
  std::string current_;
  pc::Machine* m_ = nullptr;
  CountingScreen* screen_ = nullptr;
  host::TerminalDisplay display_;
  std::vector<uint8_t> last_ = std::vector<uint8_t>(80 * 25 * 2);
  long last_reads_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 200;
  if (lines < 30 || lines > 255) {
    std::fprintf(stderr, "usage: bench_help [LINES 30-255]\n");
    return 2;
  }
  char dir[] = "/tmp/bench_help.XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  helpc::HelpSource src;
  helpc::Topic t;
  t.left = 2;
  t.top = 2;
  t.width = 74;
  t.height = 21;
  // Prose-like lines of different words, a colour escape in each.
  const char* const words[] = {"the", "viewer", "shows", "a", "topic", "in", "its", "window", "with", "links",
                               "and", "colour", "escapes", "scrolling", "one", "line", "at", "time"};
  uint32_t seed = 12345;
  for (int i = 1; i <= lines; ++i) {
    std::string line;
    while (line.size() < 60) {
      seed = seed * 1103515245 + 12345;
      line += std::string(words[(seed >> 16) % 18]) + " ";
    }
    line += std::string(1, '\0') + "\x1E" "line " + std::to_string(i) + std::string(1, '\0') + "\x17";
    t.lines.push_back(line);
  }
  src.topics.push_back(t);
  const std::string bytes = helpc::write_help(src);
  FILE* f = std::fopen((std::string(dir) + "/QUILLM.HLP").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  std::deque<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back("Down");
  for (int i = 0; i < 5; ++i) keys.push_back("PgDn");
  auto bench = std::make_shared<Bench>(keys);
  pc::Machine m(pc::MachineConfig{.adapter = pc::Adapter::cga});
  host::PosixFiles files({dir});
  m.dos().set_files(&files);
  m.set_driver(bench.get());
  m.dos().add_program("BENCH", [bench] {
    struct Ref : pc::Program {
      std::shared_ptr<Bench> b;
      const char* name() const override { return "BENCH"; }
      int main(pc::Machine& mm, const pc::Process& p) override { return b->main(mm, p); }
    };
    auto r = std::make_unique<Ref>();
    r->b = bench;
    return r;
  });
  m.dos().run("BENCH", "");
  std::remove((std::string(dir) + "/QUILLM.HLP").c_str());
  ::rmdir(dir);

  if (bench->status != 0) {
    std::fprintf(stderr, "bench_help: help status %d\n", bench->status);
    return 1;
  }
  for (const char* key : {"Down", "PgDn"}) {
    Sample sum;
    int n = 0;
    for (const auto& [k, s] : bench->samples) {
      if (k != key) continue;
      sum.accesses += s.accesses;
      sum.cells_changed += s.cells_changed;
      sum.terminal_bytes += s.terminal_bytes;
      sum.full_repaint_bytes += s.full_repaint_bytes;
      ++n;
    }
    if (n == 0) continue;
    std::printf("%-4s x%2d: %6.0f video accesses, %5.0f cells changed, %6.0f terminal bytes"
                " (whole screen repainted: %6.0f bytes)\n",
                key, n, double(sum.accesses) / n, double(sum.cells_changed) / n, double(sum.terminal_bytes) / n,
                double(sum.full_repaint_bytes) / n);
  }
  std::printf("window 74 x 21 = %d text cells; topic of %d lines\n", 74 * 21, lines);
  return 0;
}
