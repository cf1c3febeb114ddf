// Measures how long a document program of 4,096 pages (the most a document
// holds) takes to show its first page, made once with the statically linked
// viewer stub and once with the same stub linked against shared libraries:
// piped (until page 1's text arrives) and on a terminal (until page 1 is on
// the screen, started with /NOMENU). Prints the median of the runs: the wall
// time, and the processor time the program had used by then (steadier on a
// busy machine; it is read when the program is stopped there).
//
//   bench_stub [RUNS [OTHER-STUB]]   OTHER-STUB: compared instead of the shared one
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builder/generator.h"
#include "builder/memory_io.h"
#include "builder/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPages = 4096;
constexpr int kLinesPerPage = 40;

std::string read_file(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// The document program: the stub, then the pages of a text with colour codes.
bool make_program(const std::string& stub_path, const std::string& out_path) {
  const std::string stub = read_file(stub_path);
  if (stub.empty()) return false;
  std::string text;
  for (int p = 1; p <= kPages; ++p)
    for (int l = 1; l <= kLinesPerPage; ++l)
      text += "Page " + std::to_string(p) + " line " + std::to_string(l) +
              ": some ~E$words~$$ of text, then     more ~B$words~$$ to the end of the line.\r\n";
  builder::Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  s.set_max_lines(kLinesPerPage);
  s.set_skip_menu(true);
  s.set_exe_base_name("BENCH.EXE");
  builder::MemorySource src(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  builder::MemorySink sink;
  builder::generate_document(s, uint32_t(stub.size()), src, sink);
  FILE* f = std::fopen(out_path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(stub.data(), 1, stub.size(), f) == stub.size() &&
            std::fwrite(sink.bytes.data(), 1, sink.bytes.size(), f) == sink.bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok && ::chmod(out_path.c_str(), 0755) == 0;
}

// Reads fd until `want` has arrived; the seconds it took, or -1.
double wait_for(int fd, const std::string& want, Clock::time_point start) {
  std::string seen;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) return -1;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return -1;
    seen.append(buf, size_t(n));
    if (seen.find(want) != std::string::npos) return std::chrono::duration<double>(Clock::now() - start).count();
    if (seen.size() > want.size()) seen.erase(0, seen.size() - want.size());
  }
}

struct Time {
  double wall = -1;
  double cpu = -1;
};

// Stops the program and adds the processor time it used.
Time stop(pid_t pid, double wall) {
  ::kill(pid, SIGKILL);
  rusage ru{};
  ::wait4(pid, nullptr, 0, &ru);
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {wall, wall < 0 ? -1 : sec(ru.ru_utime) + sec(ru.ru_stime)};
}

Time piped(const std::string& program) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const Clock::time_point start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  double t = wait_for(fds[0], "Page 1 line 40:", start);
  Time time = stop(pid, t);
  ::close(fds[0]);
  return time;
}

Time on_terminal(const std::string& program) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const Clock::time_point start = Clock::now();
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return {};
  if (pid == 0) {
    ::setenv("TERM", "xterm", 1);
    ::execl(program.c_str(), program.c_str(), "/NOMENU", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The first page's last row on the screen (23 text rows fit under the bar).
  double t = wait_for(master, "Page 1 line 2", start);
  Time time = stop(pid, t);
  ::close(master);
  return time;
}

// Milliseconds, the median of the runs.
double median_ms(const std::vector<Time>& times, double Time::*field) {
  std::vector<double> v;
  for (const Time& t : times) v.push_back(t.*field);
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2] * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string bin = QM_BIN_DIR;
  char dir_template[] = "/tmp/bench_stub.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  struct Stub {
    const char* name;
    std::string path;
  };
  const Stub stubs[] = {{"static", bin + "/QMVUE.OVL"}, {argc > 2 ? "other" : "shared", argc > 2 ? argv[2] : QM_SHARED_STUB}};
  std::printf("first page of a %d-page document, median of %d runs\n", kPages, runs);
  int rc = 0;
  for (const Stub& s : stubs) {
    const std::string program = dir + "/" + s.name + ".exe";
    if (!make_program(s.path, program)) {
      std::fprintf(stderr, "bench_stub: cannot make a document program from %s\n", s.path.c_str());
      rc = 1;
      continue;
    }
    struct stat st {};
    ::stat(program.c_str(), &st);
    std::vector<Time> pipe_times, term_times;
    for (int i = 0; i < runs; ++i) {
      pipe_times.push_back(piped(program));
      term_times.push_back(on_terminal(program));
    }
    std::printf("  %s stub, %lld bytes (document program %lld bytes)\n", s.name,
                static_cast<long long>(read_file(s.path).size()), static_cast<long long>(st.st_size));
    std::printf("    piped:    %6.1f ms wall, %6.1f ms processor\n", median_ms(pipe_times, &Time::wall),
                median_ms(pipe_times, &Time::cpu));
    std::printf("    terminal: %6.1f ms wall, %6.1f ms processor\n", median_ms(term_times, &Time::wall),
                median_ms(term_times, &Time::cpu));
    ::unlink(program.c_str());
  }
  ::rmdir(dir.c_str());
  return rc;
}
