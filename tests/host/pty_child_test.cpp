#include "host/pty_child.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace {

// Everything the program writes until it closes the terminal (or 5 s pass).
std::string read_all(host::PtyChild& child) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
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

int wait_end(host::PtyChild& child) {
  for (int i = 0; i < 500 && !child.ended(); ++i) ::usleep(10000);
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
  // Ctrl+C typed on the terminal is a signal for the foreground program.
  host::PtyChild child({"sh", "-c", "read x; echo got-$x; trap 'echo caught; exit 9' INT; while :; do sleep 0.05; done"},
                       {}, 25, 80);
  child.write("hello\r");
  ::usleep(300000);
  child.write("\x03");
  const std::string out = read_all(child);
  EXPECT_NE(out.find("got-hello"), std::string::npos) << out;
  EXPECT_NE(out.find("caught"), std::string::npos) << out;
  EXPECT_EQ(wait_end(child), 9);
}

TEST(PtyChild, ForegroundDirectoryAndHangUp) {
  TempDir dir;
  host::PtyChild child({"sh", "-c", "cd '" + dir.path() + "' && echo ready && sleep 30"}, {}, 25, 80);
  std::string out;
  for (int i = 0; i < 200 && out.find("ready") == std::string::npos; ++i) {
    uint8_t buf[256];
    ssize_t n = child.read(buf, sizeof buf);
    if (n > 0) out.append(reinterpret_cast<char*>(buf), size_t(n));
    ::usleep(10000);
  }
  // The shell runs sleep in the foreground, in the directory it moved to.
  char real[4096];
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  std::string fg;
  for (int i = 0; i < 100 && fg != real; ++i, ::usleep(10000)) fg = child.foreground_directory();
  EXPECT_EQ(fg, real);
  EXPECT_EQ(child.hang_up(), 128 + 1);  // SIGHUP
}

}  // namespace
