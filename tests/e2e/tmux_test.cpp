// The real commands in a real terminal: tmux runs them, send-keys types,
// capture-pane reads the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace {

std::string shell(const std::string& cmd) {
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
  explicit Tmux(const std::string& command) : socket_("qmtest" + std::to_string(::getpid())) {
    shell(tmux() + " new-session -d -x 80 -y 25 -s t '" + command + "; sleep 30'");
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
  std::string socket_;
};

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TEST(Terminal, KeysTypedInTmuxReachTheProgramAsPcKeys) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t(std::string(QM_BIN_DIR) + "/qmdos --run QMKEYS; echo ended rc=$?");
  ASSERT_TRUE(t.wait_for("QMKEYS - adapter 7")) << t.screen();
  struct Case {
    const char* keys;  // as tmux send-keys takes them
    const char* shown;
  };
  const Case cases[] = {
      {"F1", "key   -59  alt  0  shift  0"},  {"'\\;'", "key    59  alt  0  shift  0"},
      {"M-n", "key   -49  alt -1  shift  0"}, {"BTab", "key   -15  alt  0  shift -1"},
      {"C-Left", "key  -115"},                {"C-Right", "key  -116"},
      {"S-Up", "key   -72  alt  0  shift -1"}, {"C-e", "key     5"},
      {"M-C", "key   -46  alt -1  shift -1"},  {"PPage", "key   -73"},
      {"DC", "key   -83"},                     {"F10", "key   -68"},
  };
  for (const Case& c : cases) {
    t.keys(c.keys);
    EXPECT_TRUE(t.wait_for(c.shown)) << c.keys << "\n" << t.screen();
  }
  // A lone Esc is told from a sequence by waiting; two end the program.
  t.keys("Escape");
  EXPECT_TRUE(t.wait_for("key    27")) << t.screen();
  t.keys("Escape");
  EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
}

TEST(Terminal, BatchBuilderShowsProgressOnTheSameLine) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + "\r\n";
  dir.write("story.txt", text);
  dir.write("s.txt", "InputFileName = story.txt\nExeFileName = story\nMaxLines = 23\n");
  ASSERT_EQ(std::system((std::string(QM_BIN_DIR) + "/qmcnf s.txt QUILLM.CNF").c_str()), 0);
  Tmux t("cd " + dir.path() + " && " + QM_BIN_DIR + "/qmbuild /B; echo rc=$?");
  ASSERT_TRUE(t.wait_for("rc=0")) << t.screen();
  std::string s = t.screen();
  EXPECT_NE(s.find("Quillmere v2.1\n\nProcessing Completed.\nSTORY.EXE sucessfully created.\n\nrc=0"),
            std::string::npos)
      << s;
}

TEST(Terminal, HelpViewerScrollsFollowsALinkAndGivesTheScreenBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  // QUILLM.HLP is found beside qmdos, on the data-file search path.
  TempDir dir;
  Tmux t("cd " + dir.path() + " && " + QM_BIN_DIR + "/qmdos --run QMHELP 16; echo ended rc=$?");
  ASSERT_TRUE(t.wait_for("Making a document program")) << t.screen();
  t.keys("NPage");
  ASSERT_TRUE(t.wait_for("3. Start the builder")) << t.screen();
  t.keys("c Enter");  // the link to colour codes, by its letter
  ASSERT_TRUE(t.wait_for("A colour code in the text is a tilde")) << t.screen();
  t.keys("PPage");
  ASSERT_TRUE(t.wait_for("3. Start the builder")) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for("ended rc=0")) << t.screen();
}

}  // namespace
