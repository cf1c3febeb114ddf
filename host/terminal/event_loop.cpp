#include "host/terminal/event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pc/bios.h"

namespace host {

namespace {
// Signals reach the loop as bytes on a pipe in its poll set, so that every
// program handles them in one place, inside a pop-up as anywhere else.
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
int g_signal_pipe[2] = {-1, -1};
struct sigaction g_old_actions[kSignalCount];
int g_loops = 0;  // event loops alive: the handlers stay until the last ends
std::atomic<pid_t> g_foreground_child{0};
volatile sig_atomic_t g_end_pending = 0;  // an ending signal not yet acted on
static_assert(std::atomic<pid_t>::is_always_lock_free);

// What a crash must still give back: the terminal as the user had it.
int g_crash_fd = -1;
int g_crash_in_fd = -1;
bool g_crash_raw = false;
struct termios g_crash_saved {};
char g_crash_leave[64];
size_t g_crash_leave_len = 0;

void give_terminal_back() {
  if (g_crash_fd >= 0) {
    if (::write(g_crash_fd, g_crash_leave, g_crash_leave_len) < 0) {
      // nothing more can be done from here
    }
    if (g_crash_raw) ::tcsetattr(g_crash_in_fd, TCSANOW, &g_crash_saved);
  }
}

void on_crash(int sig) {
  give_terminal_back();
  // SA_RESETHAND restored the default action: the crash goes on as it was.
  ::raise(sig);
}

void on_signal(int sig) {
  const int saved_errno = errno;
  const pid_t child = g_foreground_child.load();
  bool to_loop = true;
  if (child > 0 && sig != SIGWINCH) {
    // As a shell does for its foreground job: the job stops and goes on by
    // itself (its parent follows it), and ends before its parent does.
    ::kill(child, sig);
    to_loop = sig != SIGTSTP && sig != SIGCONT;
  }
  const bool ending = sig != SIGTSTP && sig != SIGCONT && sig != SIGWINCH;
  if (to_loop && ending && g_end_pending) {
    // Asked twice while the program is too busy to look: end at once.
    give_terminal_back();
    ::_exit(128 + sig);
  }
  if (to_loop && ending) g_end_pending = 1;
  if (to_loop && g_signal_pipe[1] >= 0) {
    const unsigned char b = static_cast<unsigned char>(sig);
    if (::write(g_signal_pipe[1], &b, 1) < 0) {
      // a full pipe already holds enough to act on
    }
  }
  errno = saved_errno;
}

void guard_against_crashes(int out_fd, int in_fd, bool raw, const struct termios& saved) {
  const std::string leave = TerminalDisplay::leave();
  std::memcpy(g_crash_leave, leave.data(), std::min(leave.size(), sizeof g_crash_leave));
  g_crash_leave_len = std::min(leave.size(), sizeof g_crash_leave);
  g_crash_saved = saved;
  g_crash_raw = raw;
  g_crash_in_fd = in_fd;
  g_crash_fd = out_fd;
  struct sigaction sa {};
  sa.sa_handler = on_crash;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(s, &sa, nullptr);
}

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += size_t(n);
  }
}
}  // namespace

void EventLoop::set_foreground_child(pid_t pid) { g_foreground_child.store(pid); }

void EventLoop::install_handlers() {
  if (g_loops++ > 0) return;
  if (g_signal_pipe[0] < 0 && ::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_signal_pipe[0] = g_signal_pipe[1] = -1;
  }
  unsigned char drop[64];
  while (g_signal_pipe[0] >= 0 && ::read(g_signal_pipe[0], drop, sizeof drop) > 0) {
  }
  g_end_pending = 0;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_flags = SA_RESTART;
  ::sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &sa, &g_old_actions[i]);
  // Signals blocked by whoever started us would never reach the loop.
  sigset_t set;
  ::sigemptyset(&set);
  for (int s : kSignals) ::sigaddset(&set, s);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void EventLoop::restore_handlers() {
  if (--g_loops > 0) return;
  for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_old_actions[i], nullptr);
}

EventLoop::EventLoop(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd), start_(Clock::now()) {
  if (::isatty(in_fd_)) raw_ = ::tcgetattr(in_fd_, &saved_) == 0;
  install_handlers();
  take_terminal();
  measure_terminal();
  guard_against_crashes(out_fd_, in_fd_, raw_, saved_);
}

EventLoop::~EventLoop() {
  release_terminal();
  restore_handlers();
}

void EventLoop::take_terminal() {
  if (raw_) {
    struct termios raw = saved_;
    ::cfmakeraw(&raw);
    raw.c_oflag |= OPOST | ONLCR;
    ::tcsetattr(in_fd_, TCSANOW, &raw);
  }
  write_all(out_fd_, TerminalDisplay::enter());
  if (mouse_) write_all(out_fd_, TerminalDisplay::report_mouse());
  if (pastes_) write_all(out_fd_, TerminalDisplay::bracket_pastes());
  display_.invalidate();
}

void EventLoop::report_mouse_wheel() {
  mouse_ = true;
  write_all(out_fd_, TerminalDisplay::report_mouse());
}

void EventLoop::bracket_pastes() {
  pastes_ = true;
  write_all(out_fd_, TerminalDisplay::bracket_pastes());
}

void EventLoop::release_terminal() {
  write_all(out_fd_, TerminalDisplay::leave());
  if (raw_) ::tcsetattr(in_fd_, TCSANOW, &saved_);
}

void EventLoop::suspend() { release_terminal(); }
void EventLoop::resume() { take_terminal(); }

void EventLoop::measure_terminal() {
  struct winsize ws {};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    fits_ = true;  // not a terminal that knows its size: assume a PC screen
    return;
  }
  term_cols_ = ws.ws_col;
  term_rows_ = ws.ws_row;
  fits_ = term_cols_ >= screen_cols_ && term_rows_ >= screen_rows_;
}

int EventLoop::escape_wait_left() const {
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - held_since_).count();
  return waited >= kEscapeTimeoutMs ? 0 : int(kEscapeTimeoutMs - waited);
}

uint64_t EventLoop::ticks_due() const {
  double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  return uint64_t(seconds * kTicksPerSecond);
}

void EventLoop::stop_for_job_control() {
  if (watch_.job_control) watch_.job_control(true);
  release_terminal();
  // Stopped as the default action would stop us, with the terminal sane;
  // an orphaned process group is not stopped, and goes on at once.
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &dfl, &ours);
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &ours, nullptr);
  take_terminal();
  if (watch_.job_control) watch_.job_control(false);
}

void EventLoop::handle_signals(pc::Machine& m) {
  unsigned char sigs[64];
  const ssize_t n = ::read(g_signal_pipe[0], sigs, sizeof sigs);
  if (n <= 0) return;
  int end = 0;
  bool stop = false, again = false, resized = false;
  for (ssize_t i = 0; i < n; ++i) {
    switch (sigs[i]) {
      case SIGWINCH: resized = true; break;
      case SIGTSTP: stop = true; break;
      case SIGCONT: again = true; break;
      default:
        if (end == 0) end = sigs[i];
    }
  }
  // The terminal is given back by the destructor as the exception passes.
  if (end != 0) throw Interrupted{128 + end, end};
  if (stop) {
    stop_for_job_control();
  } else if (again) {
    // Stopped by a signal we could not see (SIGSTOP): whoever had the
    // terminal meanwhile may have changed its modes and its screen.
    take_terminal();
  }
  if (stop || again || resized) {
    measure_terminal();
    notice_shown_ = false;
    display_.invalidate();
    if (on_resize_) on_resize_();
    show(m);
  }
}

void EventLoop::show(pc::Machine& m) {
  const int rows = m.bios().rows();
  if (rows != screen_rows_ || m.bios().columns() != screen_cols_) {
    // A program that switched to 43 or 50 rows needs a taller terminal.
    screen_rows_ = rows;
    screen_cols_ = m.bios().columns();
    notice_shown_ = false;
    measure_terminal();
  }
  if (!fits_) {
    // A garbled form helps nobody: say what is needed until the user
    // makes room, then redraw the whole screen.
    if (!notice_shown_) {
      write_all(out_fd_, "\x1b[0m\x1b[H\x1b[2J" +
                             TerminalDisplay::too_small_notice(term_cols_, term_rows_, screen_rows_, screen_cols_,
                                                               notice_keys()));
      notice_shown_ = true;
      display_.invalidate();
    }
    return;
  }
  pc::Bios& b = m.bios();
  display_.set_monochrome(b.monochrome());
  const int page = b.active_page();
  int row, col;
  b.cursor(page, row, col);
  const bool visible = !((b.cursor_shape() >> 8) & 0x20);
  std::string out = display_.flush(m.mem.raw() + b.cell_address(page, 0, 0).linear(), b.columns(),
                                   rows, row, col, visible);
  write_all(out_fd_, out);
}

void EventLoop::idle(pc::Machine& m, pc::Wait) {
  show(m);
  // Whatever the program waits for, the next event is a key or a tick.
  for (;;) {
    uint64_t due = ticks_due();
    if (due > ticks_given_) {
      m.add_ticks(uint32_t(due - ticks_given_));
      ticks_given_ = due;
      return;
    }
    double next_tick_s = double(ticks_given_ + 1) / kTicksPerSecond;
    double now_s = std::chrono::duration<double>(Clock::now() - start_).count();
    int timeout = std::max(1, int((next_tick_s - now_s) * 1000.0) + 1);
    // A held Esc waits its full time from the last byte, however often the
    // wait ends early for a tick or the watcher: a sequence the terminal
    // sent in two pieces must not reach the program as separate keys.
    const int held_left = decoder_.pending() ? escape_wait_left() : -1;
    if (held_left >= 0) timeout = std::min(timeout, held_left);
    const int wake = watch_.wake_in_ms ? watch_.wake_in_ms() : -1;
    if (wake == 0) return;
    if (wake > 0) timeout = std::min(timeout, wake);
    std::vector<struct pollfd> p{{in_fd_, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
    if (watch_.fds) {
      for (int fd : watch_.fds()) {
        const bool first = p.size() == 2;
        p.push_back({fd, short(POLLIN | (first && watch_.wants_write && watch_.wants_write() ? POLLOUT : 0)), 0});
      }
    }
    int r = ::poll(p.data(), p.size(), timeout);
    if (r < 0) continue;
    const bool signalled = (p[1].revents & POLLIN) != 0;
    const bool keyboard_ready = (p[0].revents & POLLIN) != 0;
    if (signalled && !keyboard_ready) handle_signals(m);
    bool watched = false;
    for (size_t i = 2; i < p.size(); ++i) watched = watched || (p[i].fd >= 0 && p[i].revents != 0);
    if (watched) {
      watch_.ready();
      if (!(p[0].revents & POLLIN)) return;
    }
    // Without this a hung-up terminal reads as ready for ever: a busy loop.
    if ((p[0].revents & (POLLERR | POLLNVAL)) || ((p[0].revents & POLLHUP) && !(p[0].revents & POLLIN)))
      throw Interrupted{kTerminalGoneStatus};
    r = r > 0 && (p[0].revents & POLLIN) ? 1 : 0;
    std::vector<pc::KeyPress> keys;
    std::vector<TypedKey> typed;
    if (r > 0) {
      uint8_t buf[256];
      ssize_t n = ::read(in_fd_, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) throw Interrupted{kTerminalGoneStatus};
      if (n > 0 && !fits_ && !keys_when_hidden_) {
        // Keys typed at a screen the user cannot see are dropped; Ctrl+C
        // is the way out when the terminal cannot be made larger.
        if (std::find(buf, buf + n, 0x03) != buf + n) throw Interrupted{};
        // A program that says so may be left with Esc or q here as well.
        if (leave_when_too_small_ && ((n == 1 && buf[0] == 0x1B) || std::find(buf, buf + n, 'q') != buf + n ||
                                      std::find(buf, buf + n, 'Q') != buf + n))
          throw Interrupted{0};
        continue;
      }
      if (n > 0) {
        decoder_.feed(buf, size_t(n), keys, watch_.typed ? &typed : nullptr);
        held_since_ = Clock::now();
      }
    } else if (r == 0 && decoder_.pending() && escape_wait_left() == 0) {
      decoder_.timeout(keys, watch_.typed ? &typed : nullptr);
    }
    // After the keys are read: what was typed before a resize was typed at
    // the old screen.
    if (signalled && keyboard_ready) handle_signals(m);
    for (const pc::KeyPress& k : keys) m.press_key(k);
    for (TypedKey& t : typed) watch_.typed(std::move(t));
    if (signalled && keys.empty() && typed.empty() && !watched) continue;
    if (!keys.empty() || !typed.empty() || watched || (wake > 0 && r == 0)) return;
  }
}

}  // namespace host
