#include "host/event_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pc/bios.h"

namespace host {

namespace {
// Set by SIGWINCH: the terminal was resized and must be redrawn whole.
volatile sig_atomic_t g_resized = 0;
void on_resize(int) { g_resized = 1; }

// What a crash must still give back: the terminal as the user had it.
int g_crash_fd = -1;
int g_crash_in_fd = -1;
bool g_crash_raw = false;
struct termios g_crash_saved {};
char g_crash_leave[32];
size_t g_crash_leave_len = 0;

void on_crash(int sig) {
  if (g_crash_fd >= 0) {
    if (::write(g_crash_fd, g_crash_leave, g_crash_leave_len) < 0) {
      // nothing more can be done from here
    }
    if (g_crash_raw) ::tcsetattr(g_crash_in_fd, TCSANOW, &g_crash_saved);
  }
  // SA_RESETHAND restored the default action: the crash goes on as it was.
  ::raise(sig);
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

EventLoop::EventLoop(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd), start_(Clock::now()) {
  if (::isatty(in_fd_)) raw_ = ::tcgetattr(in_fd_, &saved_) == 0;
  struct sigaction sa {};
  sa.sa_handler = on_resize;
  ::sigaction(SIGWINCH, &sa, nullptr);
  take_terminal();
  measure_terminal();
  guard_against_crashes(out_fd_, in_fd_, raw_, saved_);
}

EventLoop::~EventLoop() { release_terminal(); }

void EventLoop::take_terminal() {
  if (raw_) {
    struct termios raw = saved_;
    ::cfmakeraw(&raw);
    raw.c_oflag |= OPOST | ONLCR;
    ::tcsetattr(in_fd_, TCSANOW, &raw);
  }
  write_all(out_fd_, TerminalDisplay::enter());
  display_.invalidate();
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
  fits_ = term_cols_ >= kScreenColumns && term_rows_ >= screen_rows_;
}

uint64_t EventLoop::ticks_due() const {
  double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  return uint64_t(seconds * kTicksPerSecond);
}

void EventLoop::show(pc::Machine& m) {
  if (g_resized) {
    g_resized = 0;
    display_.invalidate();
    notice_shown_ = false;
    measure_terminal();
  }
  const int rows = m.bios().rows();
  if (rows != screen_rows_) {
    // A program that switched to 43 or 50 rows needs a taller terminal.
    screen_rows_ = rows;
    notice_shown_ = false;
    measure_terminal();
  }
  if (!fits_) {
    // A garbled form helps nobody: say what is needed until the user
    // makes room, then redraw the whole screen.
    if (!notice_shown_) {
      write_all(out_fd_, "\x1b[0m\x1b[H\x1b[2J" +
                             TerminalDisplay::too_small_notice(term_cols_, term_rows_, screen_rows_));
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
    if (decoder_.pending()) timeout = std::min(timeout, kEscapeTimeoutMs);
    const int wake = watch_.wake_in_ms ? watch_.wake_in_ms() : -1;
    if (wake == 0) return;
    if (wake > 0) timeout = std::min(timeout, wake);
    std::vector<struct pollfd> p{{in_fd_, POLLIN, 0}};
    if (watch_.fds) {
      for (int fd : watch_.fds()) {
        const bool first = p.size() == 1;
        p.push_back({fd, short(POLLIN | (first && watch_.wants_write && watch_.wants_write() ? POLLOUT : 0)), 0});
      }
    }
    int r = ::poll(p.data(), p.size(), timeout);
    // A resize interrupting the wait is handled after the input already
    // typed, which the next poll finds at once.
    if (r < 0) continue;
    bool watched = false;
    for (size_t i = 1; i < p.size(); ++i) watched = watched || (p[i].fd >= 0 && p[i].revents != 0);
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
      if (n > 0 && !fits_) {
        // Keys typed at a screen the user cannot see are dropped; Ctrl+C
        // is the way out when the terminal cannot be made larger.
        if (std::find(buf, buf + n, 0x03) != buf + n) throw Interrupted{};
        continue;
      }
      if (n > 0) decoder_.feed(buf, size_t(n), keys, watch_.typed ? &typed : nullptr);
    } else if (r == 0 && decoder_.pending()) {
      decoder_.timeout(keys, watch_.typed ? &typed : nullptr);
    }
    // Only now: what was typed before a resize was typed at the old screen.
    if (g_resized) show(m);
    for (const pc::KeyPress& k : keys) m.press_key(k);
    for (TypedKey& t : typed) watch_.typed(std::move(t));
    if (!keys.empty() || !typed.empty() || watched || (wake > 0 && r == 0)) return;
  }
}

}  // namespace host
