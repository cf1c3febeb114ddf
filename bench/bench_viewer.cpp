// Measures the viewer on a document of 4,096 pages (the most a document
// holds), 40 lines each, with colour codes: the time to check it and show
// the first page, the time to reach the last page, and the bytes the
// terminal is sent for one key press (Down, Up, PgDn, a search), each
// against a full redraw of the screen, on the PC's 80 x 25 and on a
// 200 x 60 terminal. Then the real stub (qmvue) on that document: the time
// to its first page in a pseudo-terminal, and the size and time of its
// HTML export.
//
//   bench_viewer
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "builder/generator.h"
#include "builder/memory_io.h"
#include "builder/settings.h"
#include "host/terminal/terminal_display.h"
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


// The keys, run at one display size (0 x 0: the PC's 80 x 25); prints the
// bytes each sends.
void keys_at(const std::string& file, int columns, int rows) {
  const auto t0 = Clock::now();
  viewer::KeyScript script(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  std::string error;
  if (!script.open(error)) {
    std::fprintf(stderr, "bench_viewer: %s\n", error.c_str());
    std::exit(1);
  }
  script.host.columns = columns;
  if (columns != 0) script.host.rows = rows;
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
  std::printf("\n--- %d x %d%s ---\n", script.screen_columns(), script.screen_rows(),
              columns == 0 ? " (the PC's screen)" : " (a terminal's size)");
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
}

// qmvue FILE in a pseudo-terminal of 80 x 25: milliseconds until the first
// page's title bar has been sent, or -1.
double first_page_in_pty(const std::string& path) {
  struct winsize ws {};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1;
  const auto t0 = Clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setenv("TERM", "xterm", 1);
    ::execl(QM_BIN_DIR "/qmvue", "qmvue", path.c_str(), "/NOMENU", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  double at = -1;
  while (at < 0) {
    struct pollfd p {master, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, size_t(n));
    if (seen.find("of 4096") != std::string::npos) at = ms(Clock::now() - t0);
  }
  ::kill(pid, SIGTERM);
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return at;
}

// qmvue --html FILE > out: milliseconds and bytes written.
void html_export(const std::string& path, const std::string& out) {
  const auto t0 = Clock::now();
  const int rc = std::system((std::string(QM_BIN_DIR "/qmvue --html ") + path + " > " + out).c_str());
  const double t = ms(Clock::now() - t0);
  struct stat st {};
  ::stat(out.c_str(), &st);
  std::printf("HTML export (qmvue --html): %.0f ms, %lld bytes (%.1f MiB), status %d\n", t,
              static_cast<long long>(st.st_size), double(st.st_size) / (1 << 20), rc);
}

}  // namespace

int main() {
  const std::string file = make_document();
  std::printf("document: %d pages of %d lines, %zu bytes\n", kPages, kLinesPerPage, file.size());
  keys_at(file, 0, 0);
  keys_at(file, 200, 60);

  char dir[] = "/tmp/bench_viewer.XXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  const std::string path = std::string(dir) + "/BENCH.EXE", html = std::string(dir) + "/bench.html";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) return 1;
  std::printf("\n--- the stub, %s ---\n", QM_BIN_DIR "/qmvue");
  for (int i = 0; i < 3; ++i) std::printf("first page in a pty (80 x 25): %.0f ms\n", first_page_in_pty(path));
  html_export(path, html);
  ::unlink(path.c_str());
  ::unlink(html.c_str());
  ::rmdir(dir);
  return 0;
}
