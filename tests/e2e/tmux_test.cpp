// The real commands in a real terminal: tmux runs them, send-keys types,
// capture-pane reads the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "tmux_session.h"

namespace {

using e2e::have_tmux;
using e2e::shell;
using e2e::Tmux;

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

TEST(Terminal, TooSmallTerminalGetsANoticeUntilEnlarged) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t(std::string(QM_BIN_DIR) + "/qmdos --run QMKEYS; echo ended rc=$?", 70, 20);
  ASSERT_TRUE(t.wait_for("the terminal is 70 x 20")) << t.screen();
  t.keys("F1");  // typed blind: dropped
  t.resize(80, 25);
  ASSERT_TRUE(t.wait_for("QMKEYS - adapter 7")) << t.screen();
  EXPECT_EQ(t.screen().find("key   -59"), std::string::npos) << t.screen();
  t.resize(79, 25);
  ASSERT_TRUE(t.wait_for("the terminal is 79 x 25")) << t.screen();
  t.keys("C-c");
  EXPECT_TRUE(t.wait_for("ended rc=130")) << t.screen();
}

TEST(Terminal, FormNeedsATerminal) {
  std::string out = shell(std::string(QM_BIN_DIR) + "/qmbuild </dev/null 2>&1; echo rc=$?");
  EXPECT_NE(out.find("needs a terminal"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=255"), std::string::npos) << out;
}

// The builder's form on a real terminal: typed names, an Alt key, the error
// box, F10.
TEST(Terminal, TheBuilderFormMakesTheDocumentProgram) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("story.txt", "Hello\r\nWorld\r\n");
  Tmux t("cd " + dir.path() + " && " + QM_BIN_DIR + "/qmbuild; echo rc=$?");
  ASSERT_TRUE(t.wait_for("< F10-Make EXE >    < ESC-Quit >    < F1-Help >    < View Manual >")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.wait_for("Cannot find the specified input file")) << t.screen();
  t.keys("Enter");
  t.keys("story.txt");
  t.keys("M-e");
  t.keys("story");
  ASSERT_TRUE(t.wait_for("Name of EXE File  [story ")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.wait_for("rc=0")) << t.screen();
  // The form is gone; the console shows what a DOS user would see.
  EXPECT_NE(t.screen().find("Quillmere v2.1\n\nProcessing Completed.\nSTORY.EXE sucessfully created.\n\nrc=0"),
            std::string::npos)
      << t.screen();
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/STORY.EXE"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() + "/QUILLM.CNF"), 388u);
}

// A Linux text named on the command line: the form starts with both names
// filled in, F10 builds it and saves the settings to QUILLM.CNF, never into
// the text.
TEST(Terminal, TheBuilderBuildsTheTextItIsGiven) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string text = "Caf\xC3\xA9 au lait\n\xE2\x94\x80\xE2\x94\x80 line two\n";
  dir.write("story.txt", text);
  Tmux t("cd " + dir.path() + " && " + QM_BIN_DIR + "/qmbuild story.txt; echo rc=$?");
  ASSERT_TRUE(t.wait_for("Name of Text File  [STORY.TXT ")) << t.screen();
  ASSERT_TRUE(t.wait_for("Name of EXE File  [STORY ")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.wait_for("rc=0")) << t.screen();
  EXPECT_NE(t.screen().find("Processing Completed.\nSTORY.EXE sucessfully created.\n\nrc=0"), std::string::npos)
      << t.screen();
  EXPECT_EQ(dir.read("story.txt"), text);
  const std::string cnf = dir.read("QUILLM.CNF");
  ASSERT_EQ(cnf.size(), 388u);
  EXPECT_EQ(cnf.substr(318, 10), "STORY.TXT ");
  EXPECT_EQ(cnf.substr(353, 6), "STORY ");
  const std::string pages = shell("cd " + dir.path() + " && ./STORY.EXE /NOMENU | cat");
  EXPECT_NE(pages.find("Caf\xC3\xA9 au lait"), std::string::npos) << pages;
  EXPECT_NE(pages.find("\xE2\x94\x80\xE2\x94\x80 line two"), std::string::npos) << pages;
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

// Each full-screen program with what it shows once it waits for keys.
struct FullScreen {
  std::string command;
  const char* shown;
  bool fixed_size = true;  // a notice on a terminal smaller than 80 x 25
};
std::vector<FullScreen> full_screen_programs() {
  const std::string bin = QM_BIN_DIR;
  return {
      {bin + "/qmbuild", "F10-Make EXE"},
      {bin + "/qmdos --run QMHELP 16", "Making a document program"},
      {bin + "/MANUAL.EXE", "Read the document", false},
      {"env SHELL=/bin/sh PS1=ready: " + bin + "/qmdos", "ready:\n"},
  };
}

// The children of a process, from /proc.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t c;
  while (f >> c) out.push_back(c);
  return out;
}

// A full-screen program whose terminal goes away (the window closed, the
// tmux server killed) ends instead of spinning on a dead terminal.
TEST(Terminal, ProgramsEndWhenTheirTerminalIsGone) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  for (const FullScreen& p : full_screen_programs()) {
    pid_t pid = 0;
    {
      Tmux t("cd " + dir.path() + " && exec " + p.command);
      ASSERT_TRUE(t.wait_for(p.shown)) << p.command << "\n" << t.screen();
      pid = t.pane_pid();
      ASSERT_GT(pid, 0) << p.command;
    }  // the server, and with it the terminal, is killed here
    const bool ended = e2e::wait_until([&] { return ::kill(pid, 0) != 0; });
    if (!ended) ::kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << p.command << " runs on without its terminal";
  }
}

// kill -TERM, -HUP, -QUIT and -INT end every full-screen program at once
// with 128 + the signal, and the terminal is as the user had it.
TEST(Terminal, EndingSignalsGiveTheTerminalBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  struct Case {
    int sig;
    const char* ended;
  };
  const Case signals[] = {{SIGTERM, "rc=143"}, {SIGHUP, "rc=129"}, {SIGQUIT, "rc=131"}, {SIGINT, "rc=130"}};
  const std::vector<FullScreen> programs = full_screen_programs();
  for (size_t i = 0; i < programs.size(); ++i) {
    // Every program gets SIGTERM; the other signals go round the programs.
    for (const Case& c : {signals[0], signals[1 + i % 3]}) {
      const FullScreen& p = programs[i];
      SCOPED_TRACE(p.command + " signal " + std::to_string(c.sig));
      Tmux t("cd " + dir.path() + " && sh -c \"echo \\$\\$ > pid; exec " + p.command +
             "\"; echo rc=$?; stty -a | grep -o -- -icanon; echo qm-tty-checked");
      ASSERT_TRUE(t.wait_for(p.shown)) << t.screen();
      const pid_t pid = pid_t(std::atoi(dir.read("pid").c_str()));
      ASSERT_GT(pid, 0);
      ::kill(pid, c.sig);
      ASSERT_TRUE(t.wait_for("qm-tty-checked")) << t.screen();
      const std::string s = t.screen();
      EXPECT_NE(s.find(c.ended), std::string::npos) << s;
      EXPECT_EQ(s.find("-icanon"), std::string::npos) << "the terminal is still raw\n" << s;
      EXPECT_EQ(s.find(p.shown), std::string::npos) << "the main screen is not back\n" << s;
      std::filesystem::remove(dir.path() + "/pid");
    }
  }
}

// SIGTSTP gives the terminal back to the shell and stops; fg (SIGCONT)
// takes it again and repaints; a resize repaints at once.
TEST(Terminal, StopContinueAndResize) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  for (const FullScreen& p : full_screen_programs()) {
    SCOPED_TRACE(p.command);
    Tmux t("cd " + dir.path() + " && PS1=prompt: exec bash --norc --noprofile -i");
    ASSERT_TRUE(t.wait_for("prompt:")) << t.screen();
    t.keys("'" + p.command + "' Enter");
    ASSERT_TRUE(t.wait_for(p.shown)) << t.screen();
    std::vector<pid_t> kids;
    ASSERT_TRUE(e2e::wait_until([&] { return !(kids = children_of(t.pane_pid())).empty(); }));
    ::kill(kids[0], SIGTSTP);
    ASSERT_TRUE(t.wait_for("Stopped")) << t.screen();
    ASSERT_TRUE(t.wait_gone(p.shown)) << t.screen();
    // The quotes keep the typed command from showing the answer itself.
    t.keys("'stty -a | grep -q -- -icanon && echo R\"\"AW || echo CO\"\"OKED' Enter");
    ASSERT_TRUE(e2e::wait_until([&] {
      const std::string s = t.screen();
      return s.find("RAW") != std::string::npos || s.find("COOKED") != std::string::npos;
    })) << t.screen();
    EXPECT_NE(t.screen().find("COOKED"), std::string::npos) << "stopped with the terminal raw\n" << t.screen();
    t.keys("clear Enter");
    ASSERT_TRUE(t.wait_gone("COOKED")) << t.screen();
    t.keys("fg Enter");
    ASSERT_TRUE(t.wait_for(p.shown)) << "not repainted\n" << t.screen();
    if (p.fixed_size) {
      t.resize(70, 20);
      ASSERT_TRUE(t.wait_for("the terminal is 70 x 20")) << t.screen();
      t.resize(100, 30);
      ASSERT_TRUE(t.wait_for(p.shown)) << "not repainted\n" << t.screen();
    }
    ::kill(kids[0], SIGTERM);
    ASSERT_TRUE(t.wait_gone(p.shown)) << t.screen();
    t.keys("'echo rc=$?' Enter");
    EXPECT_TRUE(t.wait_for("rc=143")) << t.screen();
  }
}

}  // namespace
