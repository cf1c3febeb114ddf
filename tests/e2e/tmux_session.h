#pragma once
// A real terminal for end-to-end tests: tmux runs a command, send-keys
// types, capture-pane reads the screen. Every wait is for something the
// screen (or the system) shows; its budget only bounds a failure, and is
// long enough to hold on a loaded machine under ctest -j.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "command_output.h"

namespace e2e {

inline constexpr std::chrono::seconds kBudget{60};

inline std::string shell(const std::string& cmd) { return run_command(cmd).out; }

// Polls cond until it holds or the budget is spent.
inline bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds budget = kBudget) {
  const auto end = std::chrono::steady_clock::now() + budget;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

// A minimum gap between two keys, so that the program cannot take them for
// one sequence (Esc and a key are Alt+key when they come within 50 ms).
// Only a lower bound: a loaded machine makes it longer, never shorter.
inline void key_gap() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

class Tmux {
 public:
  explicit Tmux(const std::string& command, int cols = 80, int rows = 25) {
    // A private directory for the server's socket, removed with it: no
    // socket is left behind, whatever the server did.
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/qmtmux.XXXXXX";
    if (::mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
    // The pane stays after the command, to be read, until the server goes.
    shell(tmux() + " new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
          " -s t '" + command + "; exec sleep 100000'");
  }
  ~Tmux() {
    shell(tmux() + " kill-server 2>/dev/null");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  void resize(int cols, int rows) {
    shell(tmux() + " resize-window -t t -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  void keys(const std::string& k) { shell(tmux() + " send-keys -t t " + k); }
  // Pastes text as a terminal would, bracketed when the program asked.
  void paste(const std::string& text) {
    shell(tmux() + " set-buffer -b qm '" + text + "' && " + tmux() + " paste-buffer -p -b qm -t t");
  }
  std::string screen() { return shell(tmux() + " capture-pane -p -t t"); }
  // The screen with its colours, to see changes that move no text.
  std::string screen_with_attributes() { return shell(tmux() + " capture-pane -p -e -t t"); }
  // The process running in the pane (the shell that runs the command).
  pid_t pane_pid() { return pid_t(std::atoi(shell(tmux() + " display-message -p -t t '#{pane_pid}'").c_str())); }

  bool wait_for(const std::string& text) {
    return wait_until([&] { return screen().find(text) != std::string::npos; });
  }
  bool wait_gone(const std::string& text) {
    return wait_until([&] { return screen().find(text) == std::string::npos; });
  }
  // Types a key and waits until the screen shows its effect.
  bool key_and_change(const std::string& k) {
    const std::string before = screen_with_attributes();
    keys(k);
    return wait_until([&] { return screen_with_attributes() != before; });
  }

 private:
  std::string tmux() const { return "TERM=xterm tmux -S " + dir_ + "/s"; }
  std::string dir_;
};

inline bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

}  // namespace e2e
