// What qmdos adds to a Linux program, measured in tmux against the same
// program in plain tmux, in one run: the time from a key to its echo on
// the terminal (a tmux client attached through a pseudo-terminal, as a
// user's terminal is), and the time `cat` takes to write a text of MB
// megabytes, then `yes | head -c 200M`, and the CPU time qmdos spent on
// both.
//
//   bench_qmdos [MB] [KEYS] [YES_MB]     (defaults 50, 200, 200)
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/pty/pty_child.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string bin_dir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

int run(const std::string& cmd) { return std::system(cmd.c_str()); }

// A tmux server of its own with one session running command, and a client
// attached to it through a pseudo-terminal of 80 x 25.
class Session {
 public:
  Session(const std::string& socket, const std::string& command) : socket_(socket) {
    run("tmux -L " + socket_ + " kill-server 2>/dev/null");
    run("TERM=xterm tmux -L " + socket_ + " new-session -d -x 80 -y 25 -s s '" + command + "'");
    // No status line: the attached client's 25 rows are all the window's.
    run("tmux -L " + socket_ + " set -g status off");
    client_ = std::make_unique<host::PtyChild>(
        std::vector<std::string>{"tmux", "-L", socket_, "attach", "-t", "s"},
        std::vector<std::string>{"TERM=xterm"}, 25, 80);
  }
  ~Session() {
    client_.reset();
    run("tmux -L " + socket_ + " kill-server 2>/dev/null");
    // A killed server can leave its socket behind.
    run("rm -f \"${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/" + socket_ + "\"");
  }
  // What the client shows, read for up to ms milliseconds or until stop
  // says it has seen enough.
  template <class Stop>
  bool read_until(int ms, Stop stop) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      struct pollfd p {client_->fd(), POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      uint8_t buf[65536];
      ssize_t n = client_->read(buf, sizeof buf);
      if (n < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
      }
      if (n > 0 && stop(std::string_view(reinterpret_cast<char*>(buf), size_t(n)))) return true;
    }
    return false;
  }
  void type(const std::string& s) { client_->write(s); }

 private:
  std::string socket_;
  std::unique_ptr<host::PtyChild> client_;
};

struct Figures {
  double median_ms = 0, p90_ms = 0;
  int lost = 0;
  double cat_s = 0;
  double yes_s = 0;  // yes | head -c 200M
  double cpu_s = 0;  // CPU time of the script's parent over both floods
};

Figures measure(const std::string& socket, const std::string& wrap, const std::string& text, int keys,
                int yes_mb) {
  Figures f;
  {
    Session s(socket, wrap + "cat");
    s.read_until(1500, [](std::string_view) { return false; });  // settle
    std::vector<double> ms;
    // Letters that no escape sequence of the terminal's output contains:
    // accented ones (in code page 437 too), as UTF-8.
    static const char* const kKeys[] = {"\xc3\xa9", "\xc3\xa8", "\xc3\xaa", "\xc3\xab", "\xc3\xa0",
                                        "\xc3\xa2", "\xc3\xa4", "\xc3\xa7", "\xc3\xb1", "\xc3\xbc"};
    for (int i = 0; i < keys; ++i) {
      const std::string c = kKeys[i % 10];
      const auto t0 = Clock::now();
      s.type(c);
      if (s.read_until(1000, [c](std::string_view b) { return b.find(c) != std::string_view::npos; }))
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      else
        ++f.lost;
      if (i % 60 == 59) s.type("\r");
      s.read_until(25, [](std::string_view) { return false; });
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
      f.median_ms = ms[ms.size() / 2];
      f.p90_ms = ms[ms.size() * 9 / 10];
    }
  }
  {
    // The floods run from a script, which also reads the CPU time of its
    // parent (tmux's server, or qmdos) around them. Each figure is written
    // as soon as it is known.
    const std::string result = text + ".ms";
    const std::string script = text + ".sh";
    std::filesystem::remove(result);
    {
      std::ofstream sh(script);
      sh << "cpu() { set -- $(sed 's/.*) //' /proc/$PPID/stat); echo $(( ${12} + ${13} )); }\n"
            "sleep 1; c0=$(cpu); s=$(date +%s%N); cat " << text << "\n"
            "e=$(date +%s%N); echo $(( (e - s) / 1000000 )) >> " << result << "\n"
            "yes | head -c " << yes_mb << "000000; y=$(date +%s%N); c1=$(cpu)\n"
            "echo $(( (y - e) / 1000000 )) $(( (c1 - c0) * 1000 / $(getconf CLK_TCK) )) >> "
         << result << "\nsleep 600\n";
    }
    Session s(socket, wrap + "sh " + script);
    auto lines = [&] {
      std::ifstream in(result);
      std::string l;
      int n = 0;
      while (std::getline(in, l)) ++n;
      return n;
    };
    const auto give_up = Clock::now() + std::chrono::minutes(30);
    while (lines() < 2 && Clock::now() < give_up) s.read_until(200, [](std::string_view) { return false; });
    std::ifstream in(result);
    long cat_ms = -1, yes_ms = -1, cpu_ms = -1;
    in >> cat_ms >> yes_ms >> cpu_ms;
    f.cat_s = cat_ms / 1000.0;
    f.yes_s = yes_ms / 1000.0;
    f.cpu_s = cpu_ms / 1000.0;
    std::filesystem::remove(result);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int mb = argc > 1 ? std::atoi(argv[1]) : 50;
  const int keys = argc > 2 ? std::atoi(argv[2]) : 200;
  const int yes_mb = argc > 3 ? std::atoi(argv[3]) : 200;
  if (mb <= 0 || keys <= 0 || yes_mb <= 0 || std::system("command -v tmux >/dev/null") != 0) {
    std::fprintf(stderr, "usage: bench_qmdos [MB] [KEYS] [YES_MB]   (needs tmux)\n");
    return 2;
  }
  char tmpl[] = "/tmp/qmbench.XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string text = dir + "/text.txt";
  {
    std::ofstream out(text);
    std::string line;
    for (long n = 0, bytes = 0; bytes < long(mb) * 1000000; ++n) {
      line = "line " + std::to_string(n) + " the quick brown fox jumps over the lazy dog; pack my box\n";
      out << line;
      bytes += long(line.size());
    }
  }
  const std::string sock = "qmbench" + std::to_string(::getpid());
  const Figures plain = measure(sock, "", text, keys, yes_mb);
  const Figures qmdos = measure(sock, bin_dir() + "/qmdos ", text, keys, yes_mb);
  std::printf("keystroke to echo (%d keys), median / 90th percentile:\n", keys);
  std::printf("  plain tmux  %6.2f / %6.2f ms%s\n", plain.median_ms, plain.p90_ms,
              plain.lost ? " (some lost)" : "");
  std::printf("  qmdos       %6.2f / %6.2f ms%s\n", qmdos.median_ms, qmdos.p90_ms,
              qmdos.lost ? " (some lost)" : "");
  std::printf("  added by qmdos: %.2f ms (median); ratio %.2f\n", qmdos.median_ms - plain.median_ms,
              plain.median_ms > 0 ? qmdos.median_ms / plain.median_ms : 0.0);
  std::printf("cat of a %d MB text:\n", mb);
  std::printf("  plain tmux  %7.2f s\n  qmdos       %7.2f s\n  ratio %.2f\n", plain.cat_s, qmdos.cat_s,
              plain.cat_s > 0 ? qmdos.cat_s / plain.cat_s : 0.0);
  std::printf("yes | head -c %dM:\n", yes_mb);
  std::printf("  plain tmux  %7.2f s\n  qmdos       %7.2f s\n  ratio %.2f\n", plain.yes_s, qmdos.yes_s,
              plain.yes_s > 0 ? qmdos.yes_s / plain.yes_s : 0.0);
  std::printf("qmdos's CPU time over both floods: %.2f s\n", qmdos.cpu_s);
  std::filesystem::remove_all(dir);
  return 0;
}
