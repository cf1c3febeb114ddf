/*
 * Checks that the simulated command interpreter, started with /C, finds and runs programs in the
 * order DOS uses, runs batch files line by line, and refuses every other way of being started. The
 * fixture gives the machine's DOS a temporary directory through host files and sets COMSPEC and a
 * PATH of two subdirectories written with mixed separators. It registers the interpreter and a
 * built-in HELLO program, and replaces the running of host programs with a hook that records the
 * path and tail and returns 9. Each test starts COMMAND through DOS exec and compares what was
 * recorded and the exit code.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/files/posix_files.h"
#include "pc/dos.h"
#include "pc/dos_api.h"
#include "pc/machine.h"
#include "progs/command.h"
#include "temp_dir.h"

namespace {

// A program of the simulated PC that notes that it ran.
class NotingProgram : public pc::Program {
 public:
  NotingProgram(std::string* log) : log_(log) {}
  const char* name() const override { return "HELLO"; }
  // Records "HELLO" plus the tail and returns 5, so a built-in run can be told from a host run,
  // which returns 9.
  int main(pc::Machine& m, const pc::Process& p) override {
    *log_ = "HELLO" + p.tail;
    (void)m;
    return 5;
  }

 private:
  std::string* log_;
};

struct CommandFixture : ::testing::Test {
  TempDir dir;
  pc::Machine m;
  host::PosixFiles files;
  std::string ran;  // what ran, with its tail
  CommandFixture() {
    std::filesystem::create_directories(dir.path() + "/bin1");
    std::filesystem::create_directories(dir.path() + "/bin2");
    m.dos().set_files(&files);
    m.dos().set_environment({"COMSPEC=C:\\COMMAND.COM",
                             "PATH=C:" + dir.path() + "/bin1;C:" + dir.path() + "\\bin2\\"});
    m.dos().add_program("COMMAND", [] { return std::make_unique<progs::CommandProgram>(); });
    m.dos().add_program("HELLO", [this] { return std::make_unique<NotingProgram>(&ran); });
    // Cuts the temporary directory and the one separator after it from the path, so a program
    // found in the directory itself is recorded as, for example, prog.COM, and one in a PATH entry
    // as bin1\x.EXE.
    m.dos().set_host_exec([this](const std::string& path, const std::string& tail) {
      std::string rel = path;
      size_t at = rel.find(dir.path());
      if (at != std::string::npos) rel = rel.substr(at + dir.path().size() + 1);
      ran = rel + tail;
      return 9;
    });
  }
};

TEST_F(CommandFixture, FindsProgramsAsDosDoes) {
  struct Case {
    std::vector<std::string> files;
    std::string command;
    std::string ran;  // empty: nothing ran
    int code;
  };
  // The cases show the search: the current directory before PATH, .COM before .EXE before .BAT,
  // PATH entries in their order, the typed name's case kept with the found file's extension, and
  // the tail passed on byte for byte, double spaces included. An explicit extension is used as
  // given, and a non-program extension fails. A built-in name wins over a file of that name and
  // accepts a switch glued to it.
  const Case cases[] = {
      {{"PROG.COM", "bin1/PROG.COM"}, "prog", "prog.COM", 9},
      {{"PROG.BAT", "PROG.EXE", "PROG.COM"}, "PROG", "PROG.COM", 9},
      {{"PROG.BAT", "PROG.EXE"}, "PROG", "PROG.EXE", 9},
      {{"bin1/X.EXE", "bin2/X.COM"}, "x", "bin1\\x.EXE", 9},
      {{"bin2/tool.exe"}, "TOOL a  b", "bin2\\TOOL.EXE a  b", 9},
      {{"bin1/PROG.COM", "bin2/PROG.EXE"}, "bin2\\prog", "bin2\\prog.EXE", 9},
      {{"PROG.COM", "PROG.BAT"}, "prog.bat", "", 0},  // an empty batch file runs nothing
      {{"PROG.TXT"}, "prog.txt", "", progs::kCommandFailed},
      {{}, "HELLO /NOMENU /PAGE:", "HELLO /NOMENU /PAGE:", 5},
      {{"HELLO.EXE"}, "hello/x", "HELLO/x", 5},  // built in, like an internal command
      {{}, "MANUAL /NOMENU /PAGE:", "", progs::kCommandFailed},
      {{}, "", "", 0},
  };
  // Each case writes its files and removes them at the end, so no file from one case is found by
  // the next.
  for (const Case& c : cases) {
    for (const std::string& f : c.files) dir.write(f, "");
    ran.clear();
    uint8_t code = 0;
    // exec returns 0 whenever the interpreter itself ran; the command's own result arrives only
    // through code.
    ASSERT_EQ(m.dos().exec("C:\\COMMAND.COM", " /C " + c.command, code), 0);
    EXPECT_EQ(ran, c.ran) << c.command;
    EXPECT_EQ(code, c.code) << c.command;
    for (const std::string& f : c.files) std::filesystem::remove(dir.path() + "/" + f);
  }
}

TEST_F(CommandFixture, RunsBatchFilesLineByLine) {
  // echo off, a REM line and a :: line run nothing, and "hello first" records "HELLO first". ONE
  // then runs and overwrites it with "HELLO second". The Ctrl+Z byte ends the file, so "hello
  // never" is never run.
  dir.write("TWO.BAT", "@echo off\r\nREM nothing\r\n:: nor this\r\nhello first\r\nONE\r\n\x1a" "hello never\r\n");
  dir.write("ONE.BAT", "hello second");
  dir.write("LOOP.BAT", "loop\r\n");
  uint8_t code = 0;
  ASSERT_EQ(m.dos().exec("COMMAND", " /c two", code), 0);
  EXPECT_EQ(ran, "HELLO second") << "the last command's code is the batch file's";
  EXPECT_EQ(code, 5);
  ran.clear();
  // LOOP.BAT names itself; the run must end with kCommandFailed instead of nesting without end.
  ASSERT_EQ(m.dos().exec("COMMAND", " /C LOOP", code), 0);
  EXPECT_EQ(code, progs::kCommandFailed) << "a batch file calling itself stops";
}

TEST_F(CommandFixture, OnlyOffersSlashC) {
  uint8_t code = 0;
  // No tail, a command without /C, and /K each fail with kCommandFailed and run nothing.
  for (const char* tail : {"", " HELLO", " /K HELLO"}) {
    ASSERT_EQ(m.dos().exec("COMMAND", tail, code), 0);
    EXPECT_EQ(code, progs::kCommandFailed) << tail;
    EXPECT_EQ(ran, "") << tail;
  }
}

}  // namespace
