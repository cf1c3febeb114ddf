#include "host/pty/pty_child.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace {

// Budgets only bound a failure: on a loaded machine a wait may take long.
constexpr auto kBudget = std::chrono::seconds(30);

// What the program writes until `until` appears in it (empty: until it
// closes the terminal), or the budget runs out.
std::string read_until(host::PtyChild& child, const std::string& until = "") {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + kBudget;
  while (std::chrono::steady_clock::now() < end) {
    if (!until.empty() && out.find(until) != std::string::npos) break;
    if (child.fd() < 0) break;
    struct pollfd p {child.fd(), POLLIN, 0};
    ::poll(&p, 1, 100);
    uint8_t buf[4096];
    ssize_t n = child.read(buf, sizeof buf);
    if (n < 0) break;
    out.append(reinterpret_cast<char*>(buf), size_t(n));
  }
  return out;
}
std::string read_all(host::PtyChild& child) { return read_until(child); }

int wait_end(host::PtyChild& child) {
  const auto end = std::chrono::steady_clock::now() + kBudget;
  while (!child.ended() && std::chrono::steady_clock::now() < end) ::usleep(10000);
  return child.exit_status();
}

TEST(PtyChild, RunsOnAnEightyByTwentyFiveTerminal) {
  host::PtyChild child({"sh", "-c", "stty size; echo \"$QM_X\"; exit 3"}, {"QM_X=given"}, 25, 80);
  const std::string out = read_all(child);
  EXPECT_NE(out.find("25 80"), std::string::npos) << out;
  EXPECT_NE(out.find("given"), std::string::npos) << out;
  EXPECT_EQ(wait_end(child), 3);
}

TEST(PtyChild, ExitStatusAsAShellReportsIt) {
  struct Case {
    const char* script;
    int status;
  };
  const Case cases[] = {{"exit 0", 0}, {"exit 42", 42}, {"kill -TERM $$", 128 + 15}};
  for (const Case& c : cases) {
    host::PtyChild child({"sh", "-c", c.script}, {}, 25, 80);
    read_all(child);
    EXPECT_EQ(wait_end(child), c.status) << c.script;
  }
  host::PtyChild missing({"/nonexistent/program"}, {}, 25, 80);
  read_all(missing);
  EXPECT_EQ(wait_end(missing), 127);
}

TEST(PtyChild, InputAndInterruptReachTheProgram) {
  // Ctrl+C typed on the terminal is a signal for the foreground program;
  // the trap is in place before the echo that the test waits for.
  host::PtyChild child({"sh", "-c", "trap 'echo caught; exit 9' INT; read x; echo got-$x; while :; do sleep 0.05; done"},
                       {}, 25, 80);
  child.write("hello\r");
  std::string out = read_until(child, "got-hello");
  ASSERT_NE(out.find("got-hello"), std::string::npos) << out;
  child.write("\x03");
  out += read_all(child);
  EXPECT_NE(out.find("caught"), std::string::npos) << out;
  EXPECT_EQ(wait_end(child), 9);
}

TEST(PtyChild, ForegroundDirectoryAndHangUp) {
  TempDir dir;
  host::PtyChild child({"sh", "-c", "cd '" + dir.path() + "' && echo ready && sleep 30"}, {}, 25, 80);
  const std::string out = read_until(child, "ready");
  ASSERT_NE(out.find("ready"), std::string::npos) << out;
  // The shell runs sleep in the foreground, in the directory it moved to.
  char real[4096];
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  std::string fg;
  const auto end = std::chrono::steady_clock::now() + kBudget;
  while (fg != real && std::chrono::steady_clock::now() < end) {
    fg = child.foreground_directory();
    if (fg != real) ::usleep(10000);
  }
  EXPECT_EQ(fg, real);
  EXPECT_EQ(child.hang_up(), 128 + 1);  // SIGHUP
}

}  // namespace
