// A document program as a new user meets it, in a real terminal: made by
// the builder, run, read, searched; bookmarks set while it runs and through
// qmvue, kept in the user's state directory and found again from a copy,
// while the document program itself is never written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "temp_dir.h"
#include "tmux_session.h"

namespace {

using e2e::have_tmux;
using e2e::shell;
using e2e::Tmux;

// Returns 0 when stat fails, so a missing file never matches a real inode. Comparing inodes
// catches the program being swapped for a new file, which a byte comparison alone would miss.
ino_t inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The runs share one state directory and build on one another: the first run sets bookmark 3, the
// qmvue run reads it back from a copy, and the two concurrent readers then add bookmarks 1 and 2
// beside it.
TEST(ViewerTerminal, ReadSearchAndKeepBookmarksAcrossRuns) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("story.txt",
            "~F$The story~$$\r\nIt has a wo~E1rd~$$ in colours.\r\n\fSecond page.\r\n\fThird page.\r\n");
  dir.write("s.txt", "InputFileName = story.txt\nExeFileName = story\nDocumentName = \"A Story\"\n");
  // XDG_STATE_HOME points into the temporary directory, so bookmarks land under dir/state and
  // nowhere else. PATH puts the built binaries first, so qmcnf, qmbuild and qmvue run without a
  // path. QMDOS_APPEND is set to the same directory.
  const std::string env = "cd " + dir.path() + " && XDG_STATE_HOME=" + dir.path() + "/state PATH=" + QM_BIN_DIR +
                          ":$PATH QMDOS_APPEND=" + QM_BIN_DIR;
  // qmcnf writes QUILLM.CNF from s.txt, and qmbuild /B builds from it without the form. With &&,
  // $? is the status of whichever command failed first, so "0" means both succeeded.
  ASSERT_EQ(shell(env + " qmcnf s.txt QUILLM.CNF && " + env + " qmbuild /B >/dev/null; echo $?"), "0\n");
  const std::string exe = dir.path() + "/STORY.EXE";
  // Both are taken before the chmod, so every later check compares against the file exactly as the
  // builder left it.
  const ino_t built = inode(exe);
  const std::string bytes = dir.read("STORY.EXE");
  // Installed read-only, as a package leaves it.
  ASSERT_EQ(::chmod(exe.c_str(), 0555), 0);

  {
    // Without /NOMENU the program first shows the DocumentName from s.txt; Enter goes on to page
    // 1.
    Tmux t(env + " ./STORY.EXE; echo ended rc=$?");
    ASSERT_TRUE(t.wait_for("A Story")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("Page 1 of 3")) << t.screen();
    t.keys("F3 w o r d Enter");
    EXPECT_TRUE(t.wait_for("Found on page 1, line 2")) << t.screen();
    t.keys("F4 2 Enter");
    ASSERT_TRUE(t.wait_for("Page 2 of 3")) << t.screen();
    t.keys("F5 3 Enter");
    // F4 2 Enter went to page 2; F5 3 Enter stores bookmark 3 at that page's first line.
    EXPECT_TRUE(t.wait_for("Bookmark 3 is page 2, line 1.")) << t.screen();
    t.keys("Escape");
    EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
  }
  // The bookmark was saved, yet the read-only program has the same inode and the same bytes.
  EXPECT_EQ(inode(exe), built);
  EXPECT_EQ(dir.read("STORY.EXE"), bytes);
  EXPECT_NE(shell("cat " + dir.path() + "/state/quillmere/bookmarks/*").find("3 2 1 Second page."), std::string::npos);

  // A copy under another name is the same document: its bookmarks follow.
  ASSERT_EQ(shell("cp " + exe + " " + dir.path() + "/COPY.EXE; echo $?"), "0\n");
  {
    // /NOMENU opens straight on page 1. F6 lists the bookmarks, and the digit 3 jumps to bookmark
    // 3.
    Tmux t(env + " qmvue COPY.EXE /NOMENU; echo ended rc=$?");
    ASSERT_TRUE(t.wait_for("Page 1 of 3")) << t.screen();
    t.keys("F6");
    EXPECT_TRUE(t.wait_for("3  Second page.")) << t.screen();
    t.keys("3");
    EXPECT_TRUE(t.wait_for("Bookmark 3: page 2, line 1.")) << t.screen();
    t.keys("Escape");
    EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
  }

  // Two readers at once: each keeps the other's bookmark.
  {
    // Each Tmux has its own server socket in its own directory, so both sessions run side by side.
    Tmux a(env + " ./STORY.EXE /NOMENU; echo ended rc=$?");
    Tmux b(env + " qmvue COPY.EXE /NOMENU /PAGE:3; echo ended rc=$?");
    ASSERT_TRUE(a.wait_for("Page 1 of 3")) << a.screen();
    ASSERT_TRUE(b.wait_for("Page 3 of 3")) << b.screen();
    // b saves first, then a saves. a's list must still show b's bookmark 1 and the earlier
    // bookmark 3, so a's write merged with the file rather than overwriting it.
    b.keys("F5 1 Enter");
    EXPECT_TRUE(b.wait_for("Bookmark 1 is page 3, line 1.")) << b.screen();
    a.keys("F5 2 Enter");
    EXPECT_TRUE(a.wait_for("Bookmark 2 is page 1, line 1.")) << a.screen();
    a.keys("F6");
    EXPECT_TRUE(a.wait_for("1  Third page.")) << a.screen();
    EXPECT_TRUE(a.wait_for("3  Second page.")) << a.screen();
    // The list opened by F6 is still up, so a takes two Escapes to leave.
    a.keys("Escape Escape");
    b.keys("Escape");
    EXPECT_TRUE(a.wait_for("ended rc=0")) << a.screen();
    EXPECT_TRUE(b.wait_for("ended rc=0")) << b.screen();
  }
  // Neither concurrent run wrote into either program.
  EXPECT_EQ(dir.read("STORY.EXE"), bytes);
  EXPECT_EQ(dir.read("COPY.EXE"), bytes);

  // Piped, the pages come out as text.
  const std::string text = shell(exe + " | cat");
  // On a pipe the colour codes are stripped, so the split word comes out whole.
  EXPECT_NE(text.find("It has a word in colours."), std::string::npos) << text;
}

TEST(ViewerTerminal, TakesTheTerminalsSizeAndLessKeys) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string text;
  // Odd lines are padded with x and even lines with y, so a check can tell which line fills a row.
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + " " + std::string(123, i % 2 ? 'x' : 'y') + "\n";
  dir.write("long.txt", text);
  Tmux t("cd " + dir.path() + " && XDG_STATE_HOME=" + dir.path() + " " + QM_BIN_DIR +
             "/qmvue long.txt; echo ended rc=$?",
         120, 40);
  ASSERT_TRUE(t.wait_for("Page 1 of 4")) << t.screen();
  // Every column and row: the long lines reach the right edge, the hints
  // sit on the last row.
  std::string screen = t.screen();
  EXPECT_NE(screen.find("line 1 " + std::string(113, 'x') + "\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("line 38 "), std::string::npos) << screen;
  t.keys("Space");
  EXPECT_TRUE(t.wait_for("Line 39")) << t.screen();
  t.keys("G");
  EXPECT_TRUE(t.wait_for("Page 4 of 4")) << t.screen();
  t.keys("g / l i n e Space 1 5 0 Enter");
  EXPECT_TRUE(t.wait_for("Found on page 3, line 22")) << t.screen();
  // The mouse wheel, as the terminal reports it.
  t.keys("g");
  ASSERT_TRUE(t.wait_for("Line 1 ")) << t.screen();
  t.keys("-l \"$(printf '\\033[<65;10;5M')\"");
  EXPECT_TRUE(t.wait_for("Line 4 ")) << t.screen();

  t.resize(60, 15);
  EXPECT_TRUE(t.wait_for("line 16 " + std::string(52, 'y') + "\n")) << t.screen();
  t.resize(30, 8);
  // 30 x 8 is below the 40 x 10 the screen needs. A notice replaces the page, and q still leaves
  // with status 0.
  EXPECT_TRUE(t.wait_for("This screen needs 40 x 10")) << t.screen();
  EXPECT_TRUE(t.wait_for("q or Esc to leave")) << t.screen();
  t.keys("q");
  EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
}

// In qmdos, C-c ends with 130; the viewer treats it as a normal exit.
TEST(ViewerTerminal, CtrlCLeavesWithStatusZero) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("a.txt", "one\n");
  Tmux t(std::string(QM_BIN_DIR) + "/qmvue " + dir.path() + "/a.txt; echo ended rc=$?");
  ASSERT_TRUE(t.wait_for("Page 1 of 1")) << t.screen();
  t.keys("C-c");
  EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
}

}  // namespace

namespace {

TEST(ViewerTerminal, ViewManualOpensTheManualAndReturnsToTheForm) {
  if (!e2e::have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  e2e::Tmux t("cd " + dir.path() + " && " + QM_BIN_DIR + "/qmbuild; echo ended rc=$?");
  ASSERT_TRUE(t.wait_for("< View Manual >")) << t.screen();
  // M-v moves to the View Manual button and Enter presses it. The first Esc in the manual returns
  // to the form; only the second ends qmbuild.
  t.keys("M-v Enter");
  ASSERT_TRUE(t.wait_for("The Manual")) << t.screen();
  EXPECT_TRUE(t.wait_for("Page 1 of")) << t.screen();
  t.keys("F4 2 Enter");
  EXPECT_TRUE(t.wait_for("Page 2 of")) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for("< View Manual >")) << t.screen();
  t.keys("Escape");
  EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
}

}  // namespace
