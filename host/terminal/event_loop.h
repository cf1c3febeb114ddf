#pragma once
// Drives a machine from the real terminal and the real clock: while a
// program waits, the active page of video memory is shown on the terminal,
// typed keys become key presses and the timer ticks at 18.2 Hz of wall time.
#include <termios.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "host/terminal/fd_watch.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/terminal_display.h"
#include "pc/bios.h"
#include "pc/machine.h"

namespace host {

// Thrown out of a wait when the program cannot go on: the user stopped it
// with Ctrl+C while the terminal was too small for the PC's screen (130),
// or left with Esc or q there where that is allowed (0), the terminal is
// gone: hung up, closed, or its input at an end (129), or a signal asked the
// program to end (128 + the signal, which is then set).
struct Interrupted {
  int status = 130;
  int signal = 0;
};
inline constexpr int kTerminalGoneStatus = 129;  // 128 + SIGHUP

class EventLoop : public WatchingDriver {
 public:
  // Takes over the terminal on in_fd/out_fd (raw input, alternate screen)
  // until destroyed.
  EventLoop(int in_fd, int out_fd);
  ~EventLoop() override;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void idle(pc::Machine& m, pc::Wait reason) override;
  void set_watch(FdWatch w) override { watch_ = std::move(w); }
  // Shows the machine's screen now; on a terminal smaller than the PC's
  // screen, a message asking for a larger one instead.
  void show(pc::Machine& m);
  // Whether the terminal has room for the PC's screen (80 x 25, 43 or 50).
  bool fits() const { return fits_; }
  // Gives the terminal back as it was (for a Linux program run meanwhile),
  // and takes it again; the next show redraws everything.
  void suspend();
  void resume();
  // Has the terminal report the mouse, so that its wheel scrolls (as Up and
  // Down); switched off whenever the terminal is given back.
  void report_mouse_wheel();
  // Has the terminal mark pastes, so that a paste reaches the program whole
  // (as typed bytes: FdWatch::typed) instead of as keys.
  void bracket_pastes();
  // Below the program's screen size Esc and q leave too (status 0), and the
  // notice says so: for a reader, where leaving loses nothing.
  void leave_when_too_small() { leave_when_too_small_ = true; }

  // The terminal's size as last measured (0 when it does not know one).
  int columns() const { return term_cols_; }
  int rows() const { return term_rows_; }
  // Called when the terminal's size has changed (measured again already),
  // before the whole screen is drawn again.
  void set_on_resize(std::function<void()> f) { on_resize_ = std::move(f); }
  // Keys typed while the terminal is too small reach the program, Ctrl+C
  // included, instead of being dropped (Ctrl+C then ends the program).
  void pass_keys_when_hidden(bool on) { keys_when_hidden_ = on; }

  // The Linux program that has the terminal while the machine waits for it:
  // the ending and job-control signals go on to it (0: none).
  static void set_foreground_child(pid_t pid);

  // PC timer ticks per second: 1193182 Hz / 65536.
  static constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr int kEscapeTimeoutMs = 50;
  // The PC text screen the terminal must hold.
  static constexpr int kScreenColumns = 80;

 private:
  using Clock = std::chrono::steady_clock;
  uint64_t ticks_due() const;
  // Milliseconds a held Esc still waits for the rest of its sequence.
  int escape_wait_left() const;
  void measure_terminal();
  void handle_signals(pc::Machine& m);
  void stop_for_job_control();
  void install_handlers();
  void restore_handlers();

  int in_fd_;
  int out_fd_;
  void take_terminal();
  void release_terminal();

  bool raw_ = false;
  bool mouse_ = false;
  bool pastes_ = false;
  bool leave_when_too_small_ = false;
  bool keys_when_hidden_ = false;
  TerminalDisplay::NoticeKeys notice_keys() const {
    return keys_when_hidden_       ? TerminalDisplay::NoticeKeys::typed_on
           : leave_when_too_small_ ? TerminalDisplay::NoticeKeys::q_or_esc_leave
                                   : TerminalDisplay::NoticeKeys::ctrl_c_stops;
  }
  std::function<void()> on_resize_;
  bool fits_ = true;
  bool notice_shown_ = false;
  int term_cols_ = 0;
  int term_rows_ = 0;
  int screen_rows_ = pc::Bios::kRows;  // rows of the PC's screen
  int screen_cols_ = kScreenColumns;
  struct termios saved_ {};
  Clock::time_point start_;
  uint64_t ticks_given_ = 0;
  KeyDecoder decoder_;
  Clock::time_point held_since_;  // when the last terminal bytes were read
  FdWatch watch_;
  TerminalDisplay display_;
};

}  // namespace host
