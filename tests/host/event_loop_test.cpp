// The event loop's keys from a terminal: what the terminal sent in pieces.
#include "host/terminal/event_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/show_bytes.h"
#include "pc/machine.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A sequence that comes in two pieces is one key when its rest comes within
// the Esc wait, however often the wait ends early (a redraw due every
// millisecond here, as while a program paints). Cut short, ESC [ 2 0 ~
// reached the program as Alt+[ and the keys 2, 0 and ~. A lone Esc is
// still the Esc key once the wait is over. The waits are measured, not
// slept: on a loaded machine only the checks that depend on the rest
// coming in time are left out.
TEST(EventLoop, ASequenceInPiecesIsOneKeyWithinTheEscWait) {
  struct Case {
    std::string first, rest;
    uint8_t scan, ch;
    std::string bytes;  // what the key was typed as ("" encoded for the program)
  };
  const Case cases[] = {
      {"\x1b", "[20~", 0x43, 0, ""},              // F9
      {"\x1b[2", "0~", 0x43, 0, ""},              // F9
      {"\x1b", "\x12", 0x13, 0, "\x1b\x12"},      // Ctrl+Alt+R, a hot key
      {"\x1b", "", 0x01, 0x1B, "\x1b"},           // the Esc key itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.first + c.rest));
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    pc::Machine m;
    std::vector<host::TypedKey> typed;
    {
      host::EventLoop loop(in[0], out);
      host::FdWatch watch;
      watch.wake_in_ms = [] { return 1; };
      watch.typed = [&](host::TypedKey t) { typed.push_back(std::move(t)); };
      loop.set_watch(watch);
      const auto start = Clock::now();
      ASSERT_EQ(::write(in[1], c.first.data(), c.first.size()), ssize_t(c.first.size()));
      while (Clock::now() - start < 40ms && m.keys_pending() == 0) loop.idle(m, pc::Wait::key);
      if (m.keys_pending() > 0) {
        EXPECT_GE(Clock::now() - start, 50ms) << "decided before the wait was over";
      }
      bool in_time = false;
      if (!c.rest.empty()) {
        ASSERT_EQ(::write(in[1], c.rest.data(), c.rest.size()), ssize_t(c.rest.size()));
        in_time = Clock::now() - start < 50ms;
      }
      const auto give_up = Clock::now() + 10s;
      while (typed.empty() && Clock::now() < give_up) loop.idle(m, pc::Wait::key);
      if (c.rest.empty() || in_time) {
        ASSERT_EQ(typed.size(), 1u);
        EXPECT_EQ(m.keys_pending(), 1u);
        EXPECT_EQ(typed[0].kind, host::TypedKey::kKey);
        EXPECT_EQ(typed[0].key.scan, c.scan);
        EXPECT_EQ(typed[0].key.ch, c.ch);
        EXPECT_EQ(show(typed[0].bytes), show(c.bytes));
      }
    }
    ::close(in[0]);
    ::close(in[1]);
    ::close(out);
  }
}

}  // namespace
