// A document program as a new user meets it, in a real terminal: made by
// the builder, run, read, searched; bookmarks set while it runs (its file
// busy as a running executable) and through qmvue (written in place), and
// found again after reopening.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "temp_dir.h"
#include "tmux_session.h"

namespace {

using e2e::have_tmux;
using e2e::shell;
using e2e::Tmux;

ino_t inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ViewerTerminal, ReadSearchAndKeepBookmarksAcrossRuns) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("story.txt",
            "~F$The story~$$\r\nIt has a wo~E1rd~$$ in colours.\r\n\fSecond page.\r\n\fThird page.\r\n");
  dir.write("s.txt", "InputFileName = story.txt\nExeFileName = story\nDocumentName = \"A Story\"\n");
  const std::string env = "cd " + dir.path() + " && PATH=" + QM_BIN_DIR + ":$PATH QMDOS_APPEND=" + QM_BIN_DIR;
  ASSERT_EQ(shell(env + " qmcnf s.txt QUILLM.CNF && " + env + " qmbuild /B >/dev/null; echo $?"), "0\n");
  const std::string exe = dir.path() + "/STORY.EXE";
  const ino_t built = inode(exe);

  {
    Tmux t(env + " ./STORY.EXE; echo ended rc=$?");
    ASSERT_TRUE(t.wait_for("A Story")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("Page 1 of 3")) << t.screen();
    t.keys("F3 w o r d Enter");
    EXPECT_TRUE(t.wait_for("Found on page 1, line 2")) << t.screen();
    t.keys("F4 2 Enter");
    ASSERT_TRUE(t.wait_for("Page 2 of 3")) << t.screen();
    t.keys("F5 3 Enter");
    EXPECT_TRUE(t.wait_for("Bookmark 3 is page 2, line 1.")) << t.screen();
    t.keys("Escape");
    EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
  }
  // The running program could not be written: it was replaced whole.
  EXPECT_NE(inode(exe), built);
  EXPECT_NE(shell(exe + " /CHECK").find("a document of 3 pages; no faults found."), std::string::npos);

  const ino_t replaced = inode(exe);
  {
    Tmux t(env + " qmvue STORY.EXE /NOMENU; echo ended rc=$?");
    ASSERT_TRUE(t.wait_for("Page 1 of 3")) << t.screen();
    t.keys("F6");
    EXPECT_TRUE(t.wait_for("3  Second page.")) << t.screen();
    t.keys("3");
    EXPECT_TRUE(t.wait_for("Bookmark 3: page 2, line 1.")) << t.screen();
    t.keys("F4 3 Enter F5 1 Enter");
    EXPECT_TRUE(t.wait_for("Bookmark 1 is page 3, line 1.")) << t.screen();
    t.keys("Escape");
    EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
  }
  // Not running, the file was written in place.
  EXPECT_EQ(inode(exe), replaced);
  dir.write("STORY.BAK", dir.read("STORY.EXE"));
  std::string other = dir.read("STORY.EXE");
  other[other.size() - 318 + 14] = 'X';  // another DocumentName
  dir.write("DOC2.EXE", other);
  {
    Tmux t(env + " ./STORY.EXE /NOMENU /PAGE:2; echo ended rc=$?");
    ASSERT_TRUE(t.wait_for("Page 2 of 3")) << t.screen();
    t.keys("F6 1");
    EXPECT_TRUE(t.wait_for("Bookmark 1: page 3, line 1.")) << t.screen();
    t.keys("BSpace");
    EXPECT_TRUE(t.wait_for("Page 2 of 3")) << t.screen();
    t.keys("Escape");
    EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
  }
  // A file changed under the viewer keeps the change: no bookmark is
  // written into another document.
  {
    Tmux t(env + " qmvue STORY.EXE /NOMENU; echo ended rc=$?");
    ASSERT_TRUE(t.wait_for("Page 1 of 3")) << t.screen();
    ASSERT_EQ(shell(env + " cp DOC2.EXE STORY.EXE; echo $?"), "0\n");
    t.keys("F5 2 Enter");
    EXPECT_TRUE(t.wait_for("could not be kept: the document program has changed")) << t.screen();
    t.keys("Escape");
    EXPECT_TRUE(t.wait_for("ended rc=0")) << t.screen();
    EXPECT_EQ(dir.read("STORY.EXE"), dir.read("DOC2.EXE"));
    ASSERT_EQ(shell(env + " cp STORY.BAK STORY.EXE; echo $?"), "0\n");
  }
  // Piped, the pages come out as text.
  const std::string text = shell(exe + " | cat");
  EXPECT_NE(text.find("It has a word in colours."), std::string::npos) << text;
}

}  // namespace

namespace {

TEST(ViewerTerminal, ViewManualOpensTheManualAndReturnsToTheForm) {
  if (!e2e::have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  e2e::Tmux t("cd " + dir.path() + " && " + QM_BIN_DIR + "/qmbuild; echo ended rc=$?");
  ASSERT_TRUE(t.wait_for("< View Manual >")) << t.screen();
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
