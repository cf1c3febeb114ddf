// The commands as a user runs them, with the inputs that used to hang,
// abort or report success for a failure. Each command runs under timeout(1),
// so a hang fails the test instead of stopping the suite.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "command_output.h"
#include "temp_dir.h"

namespace {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Runs a shell command in dir; 124 is timeout(1)'s code for a hang.
Outcome run(const TempDir& dir, const std::string& command) {
  // The command runs inside single quotes under sh -c, so a command given here must hold no single
  // quote. Because of the cd, the ".err" redirect lands in dir and catches the standard error of
  // timeout and everything it runs.
  std::string cmd = "cd " + dir.path() + " && PATH=" + QM_BIN_DIR + ":$PATH QMDOS_APPEND=" + QM_BIN_DIR +
                    " timeout 20 sh -c '" + command + "' 2>.err";
  const CommandOutput o = run_command(cmd);
  std::string err = dir.read(".err");
  // The file is removed after reading, so a later listing of dir, such as the dot-file check in
  // SettingsWriterAgreesWithTheBuilder, never sees it.
  std::filesystem::remove(dir.path() + "/.err");
  return {o.code, o.out, err};
}

// CRLF line ends, with a form feed starting the second page; the viewer tests later look for
// "second page" in the output.
const std::string kText = "Title\r\n\r\nfirst page\r\n\fsecond page\r\n";

// Writes a settings source and converts it with qmcnf into QUILLM.CNF, which a bare "qmbuild /B"
// then reads. The ASSERT_EQ returns only from this helper, so a failed conversion lets the calling
// test go on.
void settings(const TempDir& dir, const std::string& input, const std::string& exe) {
  dir.write("s.txt", "InputFileName = " + input + "\nExeFileName = " + exe + "\n");
  ASSERT_EQ(run(dir, "qmcnf s.txt QUILLM.CNF").code, 0);
}

// The same text is built twice, once named in the settings and once as CON fed from standard
// input. The two programs (FILE.EXE, PIPED.EXE) must have equal size and show the same pages under
// qmvue.
TEST(Commands, BuilderNeverHangsOnTheConsoleAndNeverCutsItsCommandLine) {
  TempDir dir;
  dir.write("story.txt", kText);
  settings(dir, "story.txt", "file");
  ASSERT_EQ(run(dir, "qmbuild /B").code, 0);
  settings(dir, "CON", "piped");
  Outcome o = run(dir, "qmbuild /B < story.txt");
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  EXPECT_EQ(dir.read("PIPED.EXE").size(), dir.read("FILE.EXE").size());
  EXPECT_EQ(run(dir, "qmvue PIPED.EXE").out, run(dir, "qmvue FILE.EXE").out);

  struct Case {
    std::string command;
    int code;
    std::string err;
  };
  // The 124-character name plus " /B" is 127 characters, one more than the 126 the expected
  // message allows.
  const std::string long_name = std::string(120, 'n') + ".cnf";
  // With CON as the settings file name, the settings come from an empty standard input, so both
  // names are blank: two messages and status 4. A bare "qmbuild /B" still reads QUILLM.CNF (input
  // CON), and an empty text from /dev/null builds with status 0.
  const Case cases[] = {
      {"qmbuild CON /B </dev/null", 4,
       "qmbuild: CON: InputFileName is blank; no text file to read (name one: qmbuild story.txt /B)\n"
       "qmbuild: CON: ExeFileName is blank; no document program to write\n"},
      {"qmbuild /B </dev/null", 0, ""},
      {"qmbuild " + long_name + " /B", 255,
       "QMBUILD: the command line is too long: 127 characters, DOS takes at most 126\n"},
  };
  for (const Case& c : cases) {
    Outcome r = run(dir, c.command);
    EXPECT_EQ(r.code, c.code) << c.command << "\n" << r.out << r.err;
    EXPECT_EQ(r.err, c.err) << c.command;
  }
}

TEST(Commands, ViewerPrintsNothingOfADamagedOrHugeDocument) {
  TempDir dir;
  dir.write("story.txt", kText);
  settings(dir, "story.txt", "doc");
  ASSERT_EQ(run(dir, "qmbuild /B").code, 0);
  const std::string good = dir.read("DOC.EXE");
  // The offsets here are counted back from the end of the built file.
  const size_t record = good.size() - 318;
  // Page 2's one length word, found through index entry 2, a byte short.
  const size_t entry2 = record - 6 * 3 + 12;
  // The four bytes at entry2 (which works out to record - 6) are read little-endian, byte 3
  // highest; one less than that number is the offset of the byte the next assertion expects to be
  // 0xF6.
  size_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | uint8_t(good[entry2 + size_t(i)]);
  --word;
  std::string damaged = good;
  ASSERT_EQ(uint8_t(damaged[word]), 0xF6) << "\"second page\", 10 bytes compressed";
  // With the byte raised by one the document is damaged: the viewer must print nothing, exit 1 and
  // name the file.
  damaged[word] = char(0xF7);
  dir.write("damaged.exe", damaged);
  std::string marked = good;
  marked[record] = 0x34;  // a settings file with another RecordMark
  dir.write("marked.exe", marked);
  // truncate makes a sparse 100 GB file without writing its data; qmvue must refuse it with status
  // 1 and no output rather than read it.
  ASSERT_EQ(run(dir, "truncate -s 100G huge.exe").code, 0);

  Outcome o = run(dir, "qmvue marked.exe");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("second page"), std::string::npos) << o.out;
  for (const char* name : {"damaged.exe", "huge.exe"}) {
    o = run(dir, std::string("qmvue ") + name);
    EXPECT_EQ(o.code, 1) << name << "\n" << o.err;
    EXPECT_EQ(o.out, "") << name;
    EXPECT_NE(o.err.find(name), std::string::npos) << o.err;
  }
  // A directory gives status 2, apart from the status 1 for unreadable content.
  o = run(dir, "qmvue .");
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
}

// A FIFO named as input would block the open for ever; a full output device
// must not end with status 0.
TEST(Commands, FifoInputsAreRefusedAndFullOutputFails) {
  TempDir dir;
  dir.write("story.txt", kText);
  settings(dir, "story.txt", "doc");
  ASSERT_EQ(run(dir, "qmbuild /B").code, 0);
  // Nothing ever writes to this pipe, so opening it for reading would block; timeout turns such a
  // hang into status 124, and the case then fails on its code.
  ASSERT_EQ(run(dir, "mkfifo pipe").code, 0);
  struct Case {
    std::string command;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {"qmvue pipe", 2, "qmvue: pipe: not a regular file\n"},
      {"qmvue pipe /CHECK", 2, "qmvue: pipe: not a regular file\n"},
      {"qmcnf --dump pipe", 1, "qmcnf: pipe: not a regular file\n"},
      {"qmcnf pipe OUT.CNF", 1, "qmcnf: cannot read pipe: not a regular file\n"},
      {"qmdos --script pipe", 2, "qmdos: cannot read pipe: not a regular file\n"},
      {"qmvue DOC.EXE >/dev/full", 2, "qmvue: standard output: No space left on device\n"},
      {"./DOC.EXE >/dev/full", 2, "qmvue: standard output: No space left on device\n"},
      {"qmvue DOC.EXE /CHECK >/dev/full", 2, "qmvue: standard output: No space left on device\n"},
      {"qmcnf --dump QUILLM.CNF >/dev/full", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Outcome o = run(dir, c.command);
    EXPECT_EQ(o.code, c.code);
    // An empty err in a case means standard error is not compared; the qmcnf --dump case only
    // checks its status.
    if (!c.err.empty()) {
      EXPECT_EQ(o.err, c.err);
    }
    // Standard output stays empty in every case: a FIFO is refused before anything is printed, and
    // /dev/full takes the rest.
    EXPECT_EQ(o.out, "");
  }
  // A refused FIFO input must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/OUT.CNF"));
}

TEST(Commands, SettingsWriterRefusesADirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/d");
  Outcome o = run(dir, "qmcnf d OUT.CNF");
  EXPECT_EQ(o.code, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/OUT.CNF"));
  o = run(dir, "qmcnf --dump d");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
}

// qmcnf takes what qmbuild /B takes, refuses the rest saying why, and
// never writes over a file that is not a settings file.
TEST(Commands, SettingsWriterAgreesWithTheBuilder) {
  struct Case {
    std::string source;
    int code;
    std::string err_has;
  };
  const Case cases[] = {
      {"MaxLines = 5\n", 1, "s.txt: MaxLines 5 is too small: a page holds 14 to 80 lines"},
      {"MaxLines = 81\n", 1, "s.txt: MaxLines 81 is too large: a page holds 14 to 80 lines (the page buffer must take the 16-line help page)\n"},
      {"LeftMargin = 300\n", 1, "LeftMargin 300 is too large"},
      {"MaxLines = 14\nLeftMargin = 255\nColorTextColor = 1Eh\n", 0, ""},
      {"Colour = 1\n", 1, "line 1: cannot use \"Colour = 1\": no field \"Colour\"; the fields are DocumentName,"},
      {"InputFileName = " + std::string(36, 'x') + "\n", 1, "InputFileName holds at most 35 characters, this is 36"},
      {"DocumentName = 5 \xE2\x82\xAC\n", 0, "s.txt: line 1: DocumentName: not in code page 437, stored as \"?\": \xE2\x82\xAC"},
  };
  // Each case gets a fresh directory, so an OUT.CNF written by one case cannot count for another.
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("s.txt", c.source);
    Outcome o = run(dir, "qmcnf s.txt OUT.CNF");
    EXPECT_EQ(o.code, c.code) << c.source << o.err;
    // An empty err_has is found at position 0, so this check passes, and the next one then
    // requires standard error to be empty.
    EXPECT_NE(o.err.find(c.err_has), std::string::npos) << c.source << o.err;
    if (c.err_has.empty()) {
      EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(std::filesystem::exists(dir.path() + "/OUT.CNF"), c.code == 0) << c.source;
  }

  TempDir dir;
  dir.write("s.txt", "DocumentName = Caf\xC3\xA9 \xE2\x94\x80\n");
  dir.write("story.txt", kText);
  Outcome o = run(dir, "qmcnf s.txt story.txt");
  EXPECT_EQ(o.code, 1);
  // Naming a non-settings file as the output is refused, and its bytes are left unchanged.
  EXPECT_EQ(o.err, "qmcnf: story.txt: not a settings file; left as it is\n");
  EXPECT_EQ(dir.read("story.txt"), kText);
  o = run(dir, "qmcnf --dump story.txt");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "qmcnf: story.txt: not a settings file\n");
  EXPECT_EQ(o.out, "");

  // A 388-byte output followed by "kept" is accepted; the writer replaces only the first 388
  // bytes.
  dir.write("OUT.CNF", std::string(388, '\0') + "kept");
  ASSERT_EQ(run(dir, "qmcnf s.txt OUT.CNF").code, 0);
  const std::string written = dir.read("OUT.CNF");
  EXPECT_EQ(written.substr(388), "kept");
  // "Café ─" is six characters; in code page 437 é is 0x82 and ─ is 0xC4, and three spaces pad the
  // field to nine bytes.
  EXPECT_EQ(written.substr(14, 9), "Caf\x82 \xC4   ");
  // The dump prints the name back in UTF-8, and converting the dump again must give the same 388
  // bytes, so the round trip loses nothing.
  o = run(dir, "qmcnf --dump OUT.CNF > d.txt && qmcnf d.txt AGAIN.CNF && cat d.txt");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("DocumentName = Caf\xC3\xA9 \xE2\x94\x80\n"), std::string::npos) << o.out;
  EXPECT_EQ(dir.read("AGAIN.CNF"), written.substr(0, 388));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << "left " << e.path();
}

// Linux users ask every command for --help and --version; anything else
// keeps its DOS meaning (see the builder's settings file name above).
TEST(Commands, EveryCommandAnswersHelpAndVersion) {
  TempDir dir;
  for (const char* command : {"qmbuild", "qmdos", "qmcaptur", "qmtints", "qmcnf", "qmvue", "qmhelpc"}) {
    Outcome help = run(dir, std::string(command) + " --help");
    EXPECT_EQ(help.code, 0) << command << help.err;
    // An rfind from position 0 that returns 0 means the help text starts with "Usage: ".
    EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u) << command << ": " << help.out;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos) << command << ": " << help.out;
    Outcome version = run(dir, std::string(command) + " --version");
    EXPECT_EQ(version.code, 0) << command << version.err;
    EXPECT_EQ(version.out, std::string(command) + " (Quillmere) " + QM_VERSION + "\n") << command;
    // A manual page for each, in the source tree.
    EXPECT_TRUE(std::filesystem::exists(std::string(QM_SOURCE_DIR) + "/man/" + command + ".1")) << command;
  }
}

// An installed tree finds its data files beside itself, with no environment
// variable set, and goes on working when moved as a whole.
TEST(Commands, InstalledTreeWorksAndMayBeMoved) {
  TempDir dir;
  // The build tree is the parent of the bin directory that the tests run from.
  const std::string build = std::string(QM_BIN_DIR) + "/..";
  ASSERT_EQ(std::system(("cmake --install " + build + " --prefix " + dir.path() + "/q >/dev/null").c_str()), 0);
  for (const char* f : {"bin/qmbuild", "bin/qmcnf", "bin/qmvue", "lib/quillmere/QMVUE.OVL", "share/quillmere/QUILLM.HLP",
                        "lib/quillmere/MANUAL.EXE", "lib/quillmere/example/GUIDE.EXE",
                        "share/man/man1/qmbuild.1.gz", "share/bash-completion/completions/qmvue",
                        "share/doc/quillmere/copyright"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/q/" + f)) << f;
  // The installed tree is renamed after installation, so the commands must find their data beside
  // themselves rather than at the install prefix.
  std::filesystem::rename(dir.path() + "/q", dir.path() + "/moved");
  std::filesystem::create_directory(dir.path() + "/doc");
  dir.write("doc/story.txt", kText);
  dir.write("doc/s.txt", "InputFileName = story.txt\nExeFileName = story\n");
  const std::string bin = dir.path() + "/moved/bin/";
  // env -i empties the environment, leaving only a system PATH; the commands are named by full
  // path and must work with nothing else set. ExeFileName "story" makes STORY.EXE.
  const std::string cmd = "cd " + dir.path() + "/doc && env -i PATH=/usr/bin:/bin " + bin + "qmcnf s.txt QUILLM.CNF && env -i PATH=/usr/bin:/bin " +
                          bin + "qmbuild /B >/dev/null && ./STORY.EXE /CHECK >/dev/null && " + bin +
                        "qmvue STORY.EXE /CHECK >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
