#pragma once
// A real terminal for end-to-end tests: tmux runs a command, send-keys
// types, capture-pane reads the screen.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace e2e {

inline std::string shell(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

class Tmux {
 public:
  explicit Tmux(const std::string& command, int cols = 80, int rows = 25)
      : socket_("qmtest" + std::to_string(::getpid()) + "-" + std::to_string(next_id_++)) {
    shell(tmux() + " new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
          " -s t '" + command + "; sleep 30'");
  }
  void resize(int cols, int rows) {
    shell(tmux() + " resize-window -t t -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  ~Tmux() { shell(tmux() + " kill-server 2>/dev/null"); }
  void keys(const std::string& k) { shell(tmux() + " send-keys -t t " + k); }
  std::string screen() { return shell(tmux() + " capture-pane -p -t t"); }
  // Waits up to five seconds for text to appear on the screen.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string tmux() const { return "TERM=xterm tmux -L " + socket_; }
  // A server per session: one still shutting down never takes a new one.
  static inline int next_id_ = 0;
  std::string socket_;
};

inline bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

}  // namespace e2e
