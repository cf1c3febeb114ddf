// What a document program needs where it is handed to someone, documents
// made by earlier builds, and the shell completion the package installs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "command_output.h"
#include "temp_dir.h"

namespace {

struct Outcome {
  int code;
  std::string out;
};

// Runs a shell command (under timeout(1), so a hang fails) and keeps its output.
Outcome run(const std::string& command) {
  const CommandOutput o = run_command("timeout 60 sh -c '" + command + "' 2>/dev/null");
  return {o.code, o.out};
}

const std::string kBin = QM_BIN_DIR;

// A document program alone in an empty root: no shared library, no /proc,
// no /dev. Piped, it prints its pages as it does anywhere else.
TEST(Package, DocumentProgramRunsAloneInAnEmptyRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "chroot needs root; not run";
  // An administrator's command: often not on a plain user's PATH.
  std::string chroot;
  for (const char* c : {"/usr/sbin/chroot", "/sbin/chroot", "/usr/bin/chroot"})
    if (::access(c, X_OK) == 0) chroot = c;
  if (chroot.empty()) GTEST_SKIP() << "no chroot command; not run";
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/root");
  std::filesystem::copy_file(kBin + "/MANUAL.EXE", dir.path() + "/root/MANUAL.EXE");
  ASSERT_EQ(std::filesystem::directory_iterator(dir.path() + "/root")->path().filename(), "MANUAL.EXE");

  Outcome inside = run(chroot + " " + dir.path() + "/root /MANUAL.EXE </dev/null | cat");
  Outcome outside = run(kBin + "/qmvue " + kBin + "/MANUAL.EXE </dev/null | cat");
  EXPECT_EQ(inside.code, 0);
  ASSERT_EQ(outside.code, 0);
  EXPECT_NE(inside.out.find(" page 1 of "), std::string::npos) << inside.out.substr(0, 500);
  EXPECT_EQ(inside.out, outside.out);
  Outcome checked = run(chroot + " " + dir.path() + "/root /MANUAL.EXE /CHECK </dev/null");
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_NE(checked.out.find("no faults found"), std::string::npos) << checked.out;
}

// OLD.EXE was made by the builder before the viewer stub was linked
// statically: its stub is the old one, of another size. The reader finds
// the pages from the end of the file, whatever stub comes before them.
TEST(Package, DocumentProgramsFromEarlierBuildsStillOpen) {
  const std::string old = std::string(QM_SOURCE_DIR) + "/tests/e2e/OLD.EXE";
  Outcome shown = run(kBin + "/qmvue " + old + " </dev/null");
  EXPECT_EQ(shown.code, 0);
  EXPECT_EQ(shown.out,
            "An old document\n" + std::string(60, '-') + " page 1 of 2\nOld title\n\nfirst page, made before\n" +
                std::string(60, '-') + " page 2 of 2\nsecond page\n");
  EXPECT_EQ(run(kBin + "/qmvue " + old + " /CHECK").code, 0);
  // The new builder makes the same pages, after a stub of another size.
  TempDir dir;
  dir.write("old.txt", "Old title\r\n\r\nfirst page, made before\r\n\fsecond page\r\n");
  dir.write("s.txt", "InputFileName = old.txt\nExeFileName = new\nDocumentName = An old document\n");
  const std::string env = "PATH=" + kBin + ":$PATH QMDOS_APPEND=" + kBin + " ";
  ASSERT_EQ(run("cd " + dir.path() + " && " + env + "qmcnf s.txt QUILLM.CNF && " + env + "qmbuild /B").code, 0);
  EXPECT_EQ(run(kBin + "/qmvue " + dir.path() + "/NEW.EXE </dev/null").out, shown.out);
}

std::set<std::string> lines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.insert(l);
  return out;
}

// Each command completes its options, and only file names of the kind it
// takes (in either case), with the directories that may lead to them.
TEST(Package, BashCompletesOptionsAndFilesOfTheRightKind) {
  TempDir dir;
  for (const char* f : {"GUIDE.EXE", "manual.exe", "story.txt", "QUILLM.CNF", "other.cnf", "QUILLM.HLP", "run.qms",
                        "notes.md"})
    dir.write(f, "x");
  std::filesystem::create_directory(dir.path() + "/sub");
  const std::string loader = std::filesystem::exists("/usr/share/bash-completion/bash_completion")
                                 ? ". /usr/share/bash-completion/bash_completion\n"
                                 : "";
  struct Case {
    std::string words;  // the command line, the last word the one completed
    std::set<std::string> expected;
    bool paths = false;  // a word starting with '/' may also be an absolute path
  };
  const Case cases[] = {
      {"qmvue ''", {"GUIDE.EXE", "manual.exe", "sub"}},
      {"qmvue /c", {"/CHECK"}, true},
      {"qmvue /N", {"/NOMENU"}, true},
      {"qmvue GUIDE.EXE /", {"/NOMENU", "/PAGE:", "/CHECK", "/R"}},
      {"qmvue --", {"--help", "--version"}},
      {"qmbuild ''", {"QUILLM.CNF", "other.cnf", "sub"}},
      {"qmbuild QUILLM.CNF /", {"/B"}},
      {"qmbuild QUILLM.CNF ''", {}},
      {"qmcnf ''", {"story.txt", "sub"}},
      {"qmcnf story.txt ''", {"QUILLM.CNF", "other.cnf", "sub"}},
      {"qmcnf story.txt Q ''", {}},
      {"qmcnf --dump ''", {"QUILLM.CNF", "other.cnf", "sub"}},
      {"qmcnf --", {"--dump", "--help", "--version"}},
      {"qmcaptur /", {"/R", "/NOS"}},
      {"qmtints /n", {"/NOS"}},
      {"qmhelpc ''", {"story.txt", "sub"}},
      {"qmhelpc story.txt ''", {"QUILLM.HLP", "sub"}},
      {"qmhelpc --dump ''", {"QUILLM.HLP", "sub"}},
      {"qmhelpc a.txt B.HLP --behind ''", {"GUIDE.EXE", "manual.exe", "sub"}},
      {"qmdos --adapter e", {"ega", "ega-mono"}},
      {"qmdos --script ''", {"run.qms", "sub"}},
      {"qmdos --script run.qms --", {"--dir", "--show"}},
      {"qmdos --script run.qms --dir ''", {"sub"}},
      {"qmdos --run qmb", {"QMBUILD"}},
      {"qmdos --r", {"--run"}},
      {"qmdos --adapter cga --", {"--adapter", "--"}},
      {"qmdos qmcn", {"qmcnf"}},
  };
  const std::string script = std::string(QM_SOURCE_DIR) + "/packaging/completion.bash";
  for (const Case& c : cases) {
    dir.write(".complete",
              loader + ". " + script + "\nCOMP_WORDS=(" + c.words +
                  ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\nCOMP_LINE=\"${COMP_WORDS[*]}\"\n"
                  "COMP_POINT=${#COMP_LINE}\n"
                  "eval \"$(complete -p \"${COMP_WORDS[0]}\" | sed 's/.*-F \\([^ ]*\\).*/\\1/')\"\n"
                  "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    const std::string out = run("cd " + dir.path() + " && PATH=" + kBin + ":/usr/bin:/bin bash .complete").out;
    std::set<std::string> got = lines(out);
    got.erase("");
    std::set<std::string> expected = c.expected;
    if (c.paths) {
      // What this machine's root holds is offered as well, as it should be;
      // the switch must be there either way.
      const std::string prefix = c.words.substr(c.words.rfind(' ') + 1);
      for (const auto& e : std::filesystem::directory_iterator("/"))
        if (e.is_directory() && e.path().string().starts_with(prefix)) expected.insert(e.path().string());
    }
    EXPECT_EQ(got, expected) << c.words;
  }
}

}  // namespace
