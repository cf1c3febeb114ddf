// Measures the viewer on a document of 4,096 pages (the most a document
// holds), 40 lines each, with colour codes: the time to check it and show
// the first page, the time to reach the last page, and the bytes the
// terminal is sent for one key press (Down, Up, PgDn, a search), each
// against a full redraw of the screen.
//
//   bench_viewer
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "builder/generator.h"
#include "builder/memory_io.h"
#include "builder/settings.h"
#include "host/terminal_display.h"
#include "pc/bios.h"
#include "viewer/dialogs.h"
#include "viewer/key_script.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace key = viewer::key;

constexpr int kPages = 4096;
constexpr int kLinesPerPage = 40;

std::string make_document() {
  std::string text;
  for (int p = 1; p <= kPages; ++p) {
    for (int l = 1; l <= kLinesPerPage; ++l)
      text += "Page " + std::to_string(p) + " line " + std::to_string(l) +
              ": some ~E$words~$$ of text, then     more ~B$words~$$ to the end of the line." +
              (p == kPages && l == kLinesPerPage ? " The last line holds the needle." : "") + "\r\n";
  }
  builder::Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  s.set_max_lines(kLinesPerPage);
  s.set_document_name("Benchmark");
  builder::MemorySource src(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  builder::MemorySink sink;
  builder::generate_document(s, 4, src, sink);
  return "STUB" + std::string(sink.bytes.begin(), sink.bytes.end());
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One wait of the viewer after a key: the bytes the terminal was sent for
// the screen as it stands, and when.
struct Step {
  size_t keys_given;
  size_t bytes;
  Clock::time_point at;
};

}  // namespace

int main() {
  const std::string file = make_document();
  std::printf("document: %d pages of %d lines, %zu bytes\n", kPages, kLinesPerPage, file.size());

  const auto t0 = Clock::now();
  viewer::KeyScript script(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  std::string error;
  if (!script.open(error)) {
    std::fprintf(stderr, "bench_viewer: %s\n", error.c_str());
    return 1;
  }
  const auto t_checked = Clock::now();

  host::TerminalDisplay display;
  std::vector<Step> steps;
  script.on_wait = [&](pc::Machine& m, size_t given) {
    pc::Bios& b = m.bios();
    int row, col;
    b.cursor(b.active_page(), row, col);
    const std::string out = display.flush(m.mem.raw() + b.cell_address(b.active_page(), 0, 0).linear(),
                                          b.columns(), b.rows(), row, col, false);
    steps.push_back(Step{given, out.size(), Clock::now()});
  };
  // Keys: Down x3, Up, PgDn x3, End, search "needle" from the start, F4 4096.
  std::vector<int> keys = {key::kDown, key::kDown, key::kDown, key::kUp, key::kPgDn, key::kPgDn, key::kPgDn,
                           key::kEnd, key::kHome, key::kF3};
  for (char c : std::string("needle")) keys.push_back(c);
  keys.push_back(key::kEnter);
  keys.push_back(key::kHome);
  keys.push_back(key::kF4);
  for (char c : std::string("4096")) keys.push_back(c);
  keys.push_back(key::kEnter);
  script.run(" /NOMENU", keys);

  // steps[i] follows keys[i - 1]; steps[0] is the first page shown.
  auto after = [&](size_t k) -> const Step& { return steps[k + 1]; };
  const size_t full = steps[0].bytes;
  std::printf("check whole document: %.1f ms; first page on the terminal: %.1f ms after start\n",
              ms(t_checked - t0), ms(steps[0].at - t0));
  std::printf("full screen drawn:    %zu bytes\n", full);
  std::printf("Down:                 %zu, %zu, %zu bytes\n", after(0).bytes, after(1).bytes, after(2).bytes);
  std::printf("Up:                   %zu bytes\n", after(3).bytes);
  std::printf("PgDn:                 %zu, %zu, %zu bytes\n", after(4).bytes, after(5).bytes, after(6).bytes);
  std::printf("End (page %d):      %.2f ms, %zu bytes\n", kPages, ms(after(7).at - after(6).at), after(7).bytes);
  size_t search_bytes = 0;
  for (size_t k = 9; k <= 16; ++k) search_bytes += after(k).bytes;
  std::printf("search F3 needle Enter: %zu bytes in all (%zu for the result), %.1f ms to search %d pages\n",
              search_bytes, after(16).bytes, ms(after(16).at - after(15).at), kPages);
  std::printf("F4 4096 Enter:        %.2f ms, %zu bytes for the jump\n", ms(after(23).at - after(22).at),
              after(23).bytes);
  return 0;
}
