// qmdos with real Linux programs in tmux: the utilities resident over a
// shell, an editor and a coloured program; qmcaptur and qmtints talking to
// it; exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "temp_dir.h"
#include "tmux_session.h"

namespace {

using e2e::have_tmux;
using e2e::shell;
using e2e::Tmux;

// A shell in qmdos, in dir, finding the commands of this build first.
std::string qmdos_shell(const std::string& dir) {
  return "cd " + dir + " && PATH=" + QM_BIN_DIR + ":$PATH SHELL=/bin/sh " + QM_BIN_DIR +
         "/qmdos; echo qmdos ended rc=$?";
}

// Keys one by one, each apart from the next (a sequence sent at once can
// look like one Alt key).
void keys_apart(Tmux& t, const std::string& key, int times) {
  for (int i = 0; i < times; ++i) {
    t.keys(key);
    e2e::key_gap();
  }
}

TEST(Qmdos, TintsTypesAColourCodeIntoVi) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  Tmux t(qmdos_shell(dir.path()));
  t.keys("'qmtints; echo rc=$?' Enter");
  ASSERT_TRUE(t.wait_for("Press <Alt+LeftShift+C> to activate")) << t.screen();
  ASSERT_TRUE(t.wait_for("rc=0")) << t.screen();
  t.keys("'vi -u NONE story.txt' Enter");
  ASSERT_TRUE(t.wait_for("story.txt")) << t.screen();
  t.keys("i");
  e2e::key_gap();
  t.keys("M-C");  // Alt+Shift+C: a terminal cannot tell left Shift from right
  ASSERT_TRUE(t.wait_for("Use Arrow Keys to Select Color")) << t.screen();
  keys_apart(t, "Right", 2);
  keys_apart(t, "Down", 1);
  t.keys("Enter");
  ASSERT_TRUE(t.wait_gone("Use Arrow Keys to Select Color")) << t.screen();
  t.keys("Escape");
  e2e::key_gap();
  t.keys("':wq' Enter");
  ASSERT_TRUE(t.wait_for("# ")) << t.screen();
  e2e::wait_until([&] { return std::filesystem::exists(dir.path() + "/story.txt"); });
  const std::string text = dir.read("story.txt");
  EXPECT_TRUE(std::regex_search(text, std::regex("^~[0-9A-F$]{2}\n"))) << text;
  t.keys("'exit 3' Enter");
  EXPECT_TRUE(t.wait_for("qmdos ended rc=3")) << t.screen();
}

TEST(Qmdos, CaptureOfAColouredProgramKeepsItsColours) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  Tmux t(qmdos_shell(dir.path()));
  t.keys("'qmcaptur >/dev/null; clear; printf \"\\033[31mRed\\033[0m \\033[1;44;33mYellowOnBlue\\033[0m\\n\"' Enter");
  ASSERT_TRUE(t.wait_for("YellowOnBlue\n#")) << t.screen();
  t.keys("C-M-c");
  ASSERT_TRUE(t.wait_for("Position box and Press Return")) << t.screen();
  // The box (rows 5-19, columns 10-69) to the top left, one row high.
  keys_apart(t, "Up", 4);
  keys_apart(t, "Left", 9);
  keys_apart(t, "S-Up", 14);
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Enter name for text file:")) << t.screen();
  t.keys("colours.txt Enter");
  ASSERT_TRUE(t.wait_for("Add codes for color? (Y/N)")) << t.screen();
  t.keys("Y");
  e2e::key_gap();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Text saved in colours.txt")) << t.screen();
  t.keys("Enter");
  // ANSI red is PC red (4) on black; bold yellow on blue is E on 1.
  EXPECT_EQ(dir.read("colours.txt").substr(0, 25), "~40Red~70 ~E1YellowOnBlue");
  t.keys("exit Enter");
  EXPECT_TRUE(t.wait_for("qmdos ended rc=0")) << t.screen();
}

TEST(Qmdos, BothResidentThenRemoved) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  Tmux t(qmdos_shell(dir.path()));
  t.keys("'clear; qmtints >/dev/null; qmcaptur | tail -1; qmcaptur /R; qmtints /r; qmtints /R; echo rc=$?' Enter");
  ASSERT_TRUE(t.wait_for("rc=0")) << t.screen();
  const std::string s = t.screen();
  const size_t installed = s.find("Press <Ctrl+Alt+C> to activate");
  const size_t first = s.find("TSR uninstalled.", installed);
  const size_t second = s.find("TSR uninstalled.", first + 1);
  EXPECT_NE(installed, std::string::npos) << s;
  EXPECT_NE(second, std::string::npos) << s;
  EXPECT_NE(s.find("TSR not installed", second), std::string::npos) << s;
  t.keys("exit Enter");
  EXPECT_TRUE(t.wait_for("qmdos ended rc=0")) << t.screen();
}

// A document program kept resident: T at its menu inside qmdos, its first
// page over vi on the hot key, vi's screen back after Esc, the next pop-up
// where the last was left, a second T refused, /R; outside qmdos /R finds
// nothing to remove.
TEST(Qmdos, DocumentStaysResidentAndPopsUpOverVi) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string story = "The story begins here.\r\n";
  for (int i = 1; i <= 40; ++i) story += "line " + std::to_string(i) + "\r\n";
  dir.write("story.txt", story + "\fSecond page.\r\n");
  dir.write("s.txt", "InputFileName = story.txt\nExeFileName = story\nDocumentName = \"A Story\"\nTsrEnabled = on\n");
  const std::string env = "cd " + dir.path() + " && PATH=" + QM_BIN_DIR + ":$PATH QMDOS_APPEND=" + QM_BIN_DIR;
  ASSERT_EQ(shell(env + " qmcnf s.txt QUILLM.CNF && " + env + " qmbuild /B >/dev/null; echo $?"), "0\n");
  Tmux t("export XDG_STATE_HOME=" + dir.path() + "/state; " + qmdos_shell(dir.path()));
  // The words waited for are printed as $((...)): the command line typed
  // on the screen does not hold them.
  t.keys("'./STORY.EXE; echo ended$((1+1)) rc=$?' Enter");
  ASSERT_TRUE(t.wait_for("<T> - Stay resident")) << t.screen();
  t.keys("T");
  ASSERT_TRUE(t.wait_for("ended2 rc=0")) << t.screen();
  EXPECT_NE(t.screen().find("STORY.EXE stays resident: Ctrl+Alt+R shows it"), std::string::npos) << t.screen();

  t.keys("'vi -u NONE note.txt' Enter");
  ASSERT_TRUE(t.wait_for("note.txt")) << t.screen();
  t.keys("i");
  e2e::key_gap();
  t.keys("'typed in vi'");
  ASSERT_TRUE(t.wait_for("typed in vi")) << t.screen();
  t.keys("C-M-r");
  ASSERT_TRUE(t.wait_for("The story begins here.")) << t.screen();
  EXPECT_NE(t.screen().find("Page 1 of 2"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("typed in vi"), std::string::npos) << t.screen();
  t.keys("End");
  ASSERT_TRUE(t.wait_for("Page 2 of 2")) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("Second page.")) << t.screen();
  EXPECT_NE(t.screen().find("typed in vi"), std::string::npos) << t.screen();
  // The next pop-up opens where this one was left.
  t.keys("C-M-r");
  ASSERT_TRUE(t.wait_for("Second page.")) << t.screen();
  EXPECT_NE(t.screen().find("Page 2 of 2"), std::string::npos) << t.screen();
  t.keys("q");
  ASSERT_TRUE(t.wait_gone("Second page.")) << t.screen();
  // The pop-up took its Esc: vi is still inserting.
  t.keys("'!'");
  ASSERT_TRUE(t.wait_for("typed in vi!")) << t.screen();
  t.keys("Escape");
  e2e::key_gap();
  t.keys("':q!' Enter");
  ASSERT_TRUE(t.wait_gone("typed in vi")) << t.screen();

  t.keys("'./STORY.EXE; echo again$((1+1)) rc=$?' Enter");
  ASSERT_TRUE(t.wait_for("<T> - Stay resident")) << t.screen();
  t.keys("t");
  ASSERT_TRUE(t.wait_for("again2 rc=1")) << t.screen();
  EXPECT_NE(t.screen().find("A document is already resident"), std::string::npos) << t.screen();
  t.keys("'clear; ./STORY.EXE /R; ./STORY.EXE /r; echo removed$((1+1)) rc=$?' Enter");
  ASSERT_TRUE(t.wait_for("removed2 rc=1")) << t.screen();
  const std::string s = t.screen();
  EXPECT_NE(s.find("The resident document is removed.\nNo document is resident."), std::string::npos) << s;
  t.keys("exit Enter");
  EXPECT_TRUE(t.wait_for("qmdos ended rc=0")) << t.screen();

  const std::string outside = shell(env + " && unset QMDOS_SOCKET; ./STORY.EXE /R 2>&1; echo rc=$?");
  EXPECT_EQ(outside, "qmvue: no document is resident: one stays resident only inside qmdos\nrc=1\n");
}

// Outside qmdos: /R finds nothing to remove; installing starts qmdos with
// the shell and the utility resident over it.
TEST(Qmdos, UtilityOutsideQmdosStartsOne) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  Tmux t("cd " + dir.path() + " && unset QMDOS_SOCKET; export PATH=" + QM_BIN_DIR +
         ":$PATH SHELL=/bin/sh; qmtints /R; echo removal rc=$?; read x; qmtints; echo qmtints ended rc=$?");
  ASSERT_TRUE(t.wait_for("removal rc=0")) << t.screen();
  EXPECT_NE(t.screen().find("TSR not installed"), std::string::npos) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Press <Alt+LeftShift+C> to activate")) << t.screen();
  t.keys("'qmtints /R; exit 5' Enter");
  ASSERT_TRUE(t.wait_for("qmtints ended rc=5")) << t.screen();
  EXPECT_NE(t.screen().find("stays resident over this terminal until the shell exits"), std::string::npos)
      << t.screen();
}

TEST(Qmdos, ExitStatusSignalsAndTheTerminalGivenBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* command;
    const char* keys;  // typed once the program runs
    const char* ended;
  };
  const Case cases[] = {
      {"sh -c \"exit 7\"", "", "after 7"},
      // Ctrl+C is a key for the program: its terminal makes it a signal.
      {"sh -c \"echo up; sleep 20\"", "C-c", "after 130"},
      {"/no/such/program", "", "after 127"},
  };
  for (const Case& c : cases) {
    Tmux t(std::string(QM_BIN_DIR) + "/qmdos " + c.command + "; echo after $?; stty -a | grep -o -- -icanon; echo checked");
    if (*c.keys != 0) {
      ASSERT_TRUE(t.wait_for("up")) << t.screen();
      t.keys(c.keys);
    }
    ASSERT_TRUE(t.wait_for(c.ended)) << c.command << "\n" << t.screen();
    ASSERT_TRUE(t.wait_for("checked")) << t.screen();
    // Raw mode is gone: canonical input is back.
    EXPECT_EQ(t.screen().find("-icanon"), std::string::npos) << t.screen();
  }
}

// At the too-small notice the keys, Ctrl+C included, are the program's:
// qmdos ends only when its program does.
TEST(Qmdos, KeysAtTheTooSmallNoticeGoToTheProgram) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* command;
    const char* keys;
    const char* ended;
  };
  const Case cases[] = {
      // Ctrl+C reaches a program that ignores it, and the line after it.
      {"sh -c \"trap \\\"\\\" INT; echo > ready; read x; echo \\$x > got.txt\"", "C-c hello Enter", "after 0"},
      // A program that Ctrl+C ends ends, and qmdos with it.
      {"sh -c \"echo > got.txt; echo > ready; sleep 100\"", "C-c", "after 130"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempDir dir;
    Tmux t("cd " + dir.path() + " && " + QM_BIN_DIR + "/qmdos " + c.command + "; echo after $?", 70, 20);
    ASSERT_TRUE(t.wait_for("the terminal is 70 x 20")) << t.screen();
    EXPECT_EQ(t.screen().find("Ctrl+C"), std::string::npos) << "Ctrl+C is the program's\n" << t.screen();
    ASSERT_TRUE(e2e::wait_until([&] { return std::filesystem::exists(dir.path() + "/ready"); }));
    t.keys(c.keys);
    ASSERT_TRUE(t.wait_for(c.ended)) << t.screen();
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/got.txt"));
  }
}

// What qmdos says before it takes the terminal.
TEST(Qmdos, MessagesWithoutATerminal) {
  struct Case {
    const char* args;
    const char* said;
    const char* status;
  };
  const Case cases[] = {
      {"-h", "Usage: qmdos", "rc=0"},
      {"--help", "Usage: qmdos", "rc=0"},
      {"NOSUCHCMD", "qmdos: NOSUCHCMD: command not found", "rc=127"},
      {"/no/such/program", "qmdos: /no/such/program: No such file or directory", "rc=127"},
      {"/", "qmdos: /: Is a directory", "rc=126"},
      {"true", "qmdos: standard input is not a terminal", "rc=1"},
  };
  for (const Case& c : cases) {
    const std::string out =
        e2e::shell(std::string(QM_BIN_DIR) + "/qmdos " + c.args + " </dev/null 2>&1; echo rc=$?");
    EXPECT_NE(out.find(c.said), std::string::npos) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.status), std::string::npos) << c.args << "\n" << out;
    EXPECT_EQ(out.find("\x1b["), std::string::npos) << "the terminal was taken\n" << out;
  }
}

}  // namespace

namespace {

std::string hex(const std::string& bytes) {
  std::string s;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x ", b);
    s += buf;
  }
  return s;
}

// A raw program records what it gets: the keys as the terminal sent them,
// an Esc that starts a burst included, and none of the keys a pop-up took.
TEST(Qmdos, KeysReachTheProgramAsTyped) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  Tmux t(qmdos_shell(dir.path()));
  // The words waited for are printed as $((...)): the command line typed
  // on the screen does not hold them.
  t.keys("'qmcaptur >/dev/null; stty raw -echo; echo ready$((1+1)); head -c 14 > keys.bin; stty sane; "
         "echo recorded$((2+2))' Enter");
  ASSERT_TRUE(t.wait_for("ready2")) << t.screen();
  t.keys("C-M-c");  // the hot key: the pop-up takes it and the Esc that closes it
  ASSERT_TRUE(t.wait_for("Position box and Press Return")) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("Position box and Press Return")) << t.screen();
  // Esc :wq Enter in one burst; Alt+: (Esc :); e acute; Ctrl+A; Up, which the
  // program's terminal encodes; Backspace.
  t.keys("-H 1b 3a 77 71 0d");
  for (const char* k : {"M-:", "-H c3 a9", "C-a", "Up", "-H 7f"}) t.keys(k);
  ASSERT_TRUE(t.wait_for("recorded4")) << t.screen();
  EXPECT_EQ(hex(dir.read("keys.bin")), hex("\x1b:wq\r\x1b:\xc3\xa9\x01\x1b[A\x7f"));
  t.keys("exit Enter");
  EXPECT_TRUE(t.wait_for("qmdos ended rc=0")) << t.screen();
}

// A paste reaches a program that asked for bracketed pastes whole, inside
// its brackets: the terminal brackets it for qmdos, which passes it on.
TEST(Qmdos, APasteReachesTheProgramWhole) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  Tmux t(qmdos_shell(dir.path()));
  t.keys("'printf \"\\033[?2004h\"; stty raw -echo; echo ready$((1+1)); head -c 15 > paste.bin; stty sane; "
         "printf \"\\033[?2004l\"; echo recorded$((2+2))' Enter");
  ASSERT_TRUE(t.wait_for("ready2")) << t.screen();
  t.paste("a:b");
  ASSERT_TRUE(t.wait_for("recorded4")) << t.screen();
  EXPECT_EQ(hex(dir.read("paste.bin")), hex("\x1b[200~a:b\x1b[201~"));
  t.keys("exit Enter");
  EXPECT_TRUE(t.wait_for("qmdos ended rc=0")) << t.screen();
}

// vim gets Esc :wq Enter sent at once as the four keys they are: it writes
// the file and quits.
TEST(Qmdos, VimTakesEscapeColonWqInOneBurst) {
  if (!have_tmux() || std::system("command -v vim >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux or vim";
  TempDir dir;
  Tmux t(qmdos_shell(dir.path()));
  t.keys("'vim -u NONE -N note.txt; echo vim ended $((1+1))' Enter");
  ASSERT_TRUE(t.wait_for("\"note.txt\" [New")) << t.screen();
  t.keys("-H 69 68 65 6c 6c 6f 1b 3a 77 71 0d");  // i hello Esc :wq Enter
  ASSERT_TRUE(t.wait_for("vim ended 2")) << t.screen();
  EXPECT_EQ(dir.read("note.txt"), "hello\n");
  t.keys("exit Enter");
  EXPECT_TRUE(t.wait_for("qmdos ended rc=0")) << t.screen();
}

}  // namespace
