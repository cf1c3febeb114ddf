// Runs every scenario script of this folder through qmdos and compares what
// it prints with the .out file beside it; a script named error_*.qms must
// fail, with the message of its .err file.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "command_output.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Exit code, standard output and standard error of one qmdos run.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// The shell sends standard error to err_file, which is read back once the command has ended.
// run_command supplies the code and standard output.
Outcome run_qmdos(const std::string& args, const std::string& err_file) {
  std::string cmd = std::string(QM_BIN_DIR) + "/qmdos " + args + " 2>" + err_file;
  const CommandOutput o = run_command(cmd);
  return {o.code, o.out, read_file(err_file)};
}

// Sorted because directory_iterator's order is unspecified, which keeps the test order and names
// stable.
std::vector<fs::path> scripts() {
  std::vector<fs::path> all;
  for (const auto& e : fs::directory_iterator(fs::path(QM_SOURCE_DIR) / "tests/scripts"))
    if (e.path().extension() == ".qms") all.push_back(e.path());
  std::sort(all.begin(), all.end());
  return all;
}

class Scenario : public ::testing::TestWithParam<fs::path> {};

// A script starting with error_ must exit nonzero with exactly its .err text, and any other must
// exit 0 with exactly its .out text. replace_extension changes a copy, so script stays as given.
TEST_P(Scenario, PrintsWhatItsOutFileHolds) {
  const fs::path& script = GetParam();
  TempDir dir;
  Outcome o = run_qmdos("--script " + script.string(), dir.path() + "/.err");
  const bool must_fail = script.filename().string().starts_with("error_");
  if (must_fail) {
    EXPECT_NE(o.code, 0) << script;
    fs::path err = script;
    EXPECT_EQ(o.err, read_file(err.replace_extension(".err"))) << script;
  } else {
    // Shows standard error when a script that should pass fails.
    EXPECT_EQ(o.code, 0) << script << "\n" << o.err;
    fs::path expected = script;
    EXPECT_EQ(o.out, read_file(expected.replace_extension(".out"))) << script;
  }
}

// Tests are named by the script's stem, so stems may hold only the letters, digits and underscores
// GoogleTest allows in parameter names.
INSTANTIATE_TEST_SUITE_P(Scripts, Scenario, ::testing::ValuesIn(scripts()),
                         [](const auto& info) { return info.param.stem().string(); });

// Every error names the script line that caused it and ends the run with a
// nonzero code; file names never leave the scenario's directory.
TEST(ScriptErrors, NameTheirLineAndExitNonzero) {
  // Script text, expected exit code and the exact standard error.
  struct Case {
    std::string script;
    int code;
    std::string err;
  };
  // Shared tail of every path-rule message.
  const std::string outside = "; file names stay inside the scenario's directory\n";
  const std::vector<Case> cases = {
      {"file ../x\nhello\nend\n", 2, "script line 1: file ../x: no \"..\"" + outside},
      {"# comment\n\nfile sub\\..\\..\\x\nend\n", 2, "script line 3: file sub\\..\\..\\x: no \"..\"" + outside},
      {"file /tmp/x\nend\n", 2, "script line 1: file /tmp/x: no absolute paths" + outside},
      {"file c:x\nend\n", 2, "script line 1: file c:x: no drive letters" + outside},
      {"settings ../Q.CNF\nend\n", 2, "script line 1: settings ../Q.CNF: no \"..\"" + outside},
      {"cat ../s.qms\n", 2, "script line 1: cat ../s.qms: no \"..\"" + outside},
      {"cat .\n", 2, "script line 1: cat .: no empty or \".\" parts" + outside},
      {"cat sub\n", 2, "script line 1: cat: sub is a directory\n"},
      {"cat nothere\n", 2, "script line 1: cat: no file nothere\n"},
      {"cat pipe\n", 2, "script line 1: cat: cannot read pipe: not a regular file\n"},
      {"file a.txt\nx\nend\nfile story.txt\nline\n", 2,
       "script line 4: file story.txt: no \"end\" line closes this block\n"},
      {"ticks 1\nsettings Q.CNF\nMaxLines = 30\n", 2, "script line 2: settings Q.CNF: no end line\n"},
      {"# comment\nrun NOSUCH\n", 3, "script line 2: cannot run NOSUCH (DOS error 2)\n"},
      {"machine dos=3.30.1\n", 2, "script line 1: machine: bad dos version 3.30.1 (MAJOR.MINOR, 2.0 to 7.99)\n"},
      {"machine dos=3.3x\n", 2, "script line 1: machine: bad dos version 3.3x (MAJOR.MINOR, 2.0 to 7.99)\n"},
      {"machine dos=8.0\n", 2, "script line 1: machine: bad dos version 8.0 (MAJOR.MINOR, 2.0 to 7.99)\n"},
      {"run QMBUILD " + std::string(127, 'x') + "\n", 2,
       "script line 1: run: the command tail is 128 characters long; DOS takes at most 126\n"},
  };
  // Each case runs in a new directory holding scenario/sub and a FIFO, scenario/pipe, which give
  // cat a directory and a file that is not regular. s.qms sits one level above the scenario.
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir.path() + "/scenario/sub");
    ASSERT_EQ(::mkfifo((dir.path() + "/scenario/pipe").c_str(), 0600), 0);
    std::ofstream(dir.path() + "/s.qms") << c.script;
    Outcome o = run_qmdos("--script " + dir.path() + "/s.qms --dir " + dir.path() + "/scenario",
                          dir.path() + "/.err");
    EXPECT_EQ(o.code, c.code) << c.script;
    EXPECT_EQ(o.err, c.err) << c.script;
    // A "../x" or "../Q.CNF" from the scenario would land in the test directory, so these check
    // that a rejected line wrote nothing there.
    EXPECT_FALSE(fs::exists(dir.path() + "/x")) << c.script;
    EXPECT_FALSE(fs::exists(dir.path() + "/Q.CNF")) << c.script;
  }
  // A script that is a directory is not an empty script.
  TempDir dir;
  Outcome o = run_qmdos("--script " + dir.path(), dir.path() + "/.err");
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "qmdos: " + dir.path() + " is a directory, not a script\n");
}

// The builder inside a scripted machine and on the host make the same file.
TEST(ScriptedBuilder, MakesTheSameDocumentAsTheHostRun) {
  // Runs the same input through the builder twice: in the scripted machine from a settings block,
  // then natively on the host with the QUILLM.CNF that the first run wrote. The text has CRLF
  // lines, a form feed and a 200-character line.
  TempDir dir;
  fs::create_directory(dir.path() + "/script");
  fs::create_directory(dir.path() + "/host");
  const std::string text = "~E1Title~$$\r\n\r\n   indented line\r\n\f~~page two\r\n" + std::string(200, 'x') + "\r\n";
  std::ofstream(dir.path() + "/script/s.qms")
      << "settings QUILLM.CNF\nInputFileName = story.txt\nExeFileName = story\nMaxLines = 30\nend\n"
      << "run QMBUILD /B\n";
  std::ofstream(dir.path() + "/script/story.txt", std::ios::binary) << text;
  Outcome o = run_qmdos("--script " + dir.path() + "/script/s.qms --dir " + dir.path() + "/script", dir.path() + "/.err");
  ASSERT_EQ(o.code, 0) << o.err;

  std::ofstream(dir.path() + "/host/story.txt", std::ios::binary) << text;
  fs::copy_file(dir.path() + "/script/QUILLM.CNF", dir.path() + "/host/QUILLM.CNF");
  // qmbuild runs in host so it finds QUILLM.CNF and story.txt there. Its output is dropped.
  std::string cmd = "cd " + dir.path() + "/host && " + QM_BIN_DIR + "/qmbuild /B >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  std::string a = read_file(dir.path() + "/script/STORY.EXE");
  std::string b = read_file(dir.path() + "/host/STORY.EXE");
  // A size floor, so two empty or missing files cannot pass as equal.
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);
}

// F10 on the form makes, byte for byte, what a batch run makes from the
// settings file the form saved.
TEST(ScriptedBuilder, TheFormMakesWhatTheBatchRunMakes) {
  TempDir dir;
  fs::create_directory(dir.path() + "/form");
  fs::create_directory(dir.path() + "/batch");
  const std::string text = "~E1Title~$$\r\n\r\n   indented line\r\n\f~~page two\r\n" + std::string(200, 'x') + "\r\n";
  // The first keys line fills in the form's fields and the second, F10, builds. The form also
  // writes QUILLM.CNF, 388 bytes.
  std::ofstream(dir.path() + "/form/s.qms")
      << "run QMBUILD\n"
      << "keys \"story.txt\" Alt+P \"30\" Tab \"2\" Alt+E \"story\" Alt+D \"Story\" Alt+K Alt+X Right Enter\n"
      << "keys F10\n";
  std::ofstream(dir.path() + "/form/story.txt", std::ios::binary) << text;
  Outcome o = run_qmdos("--script " + dir.path() + "/form/s.qms --dir " + dir.path() + "/form", dir.path() + "/.err");
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("STORY.EXE sucessfully created."), std::string::npos) << o.out;
  ASSERT_EQ(fs::file_size(dir.path() + "/form/QUILLM.CNF"), 388u);

  std::ofstream(dir.path() + "/batch/story.txt", std::ios::binary) << text;
  // The batch run reads the settings the form saved.
  fs::copy_file(dir.path() + "/form/QUILLM.CNF", dir.path() + "/batch/QUILLM.CNF");
  std::ofstream(dir.path() + "/batch/s.qms") << "run QMBUILD /B\n";
  o = run_qmdos("--script " + dir.path() + "/batch/s.qms --dir " + dir.path() + "/batch", dir.path() + "/.err");
  ASSERT_EQ(o.code, 0) << o.err;

  std::string a = read_file(dir.path() + "/form/STORY.EXE");
  std::string b = read_file(dir.path() + "/batch/STORY.EXE");
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(read_file(dir.path() + "/form/QUILLM.CNF"), read_file(dir.path() + "/batch/QUILLM.CNF"))
      << "a batch run never writes the settings file";
}

// The form writes its 388 bytes over the start of a longer settings file
// and leaves the rest as it was.
TEST(ScriptedBuilder, SavingKeepsWhatFollowsTheSettings) {
  TempDir dir;
  // A hand-made 388-byte settings image: fixed byte values at set offsets, plus the input and
  // output names, then a tail the builder must leave alone.
  std::string image(388, ' ');
  image[0] = char(0xEE);
  image[1] = char(0xFF);
  for (int off : {296, 300, 302, 304, 308}) image[size_t(off)] = image[size_t(off) + 1] = 0;
  image[296] = 40;
  image.replace(318, 9, "story.txt");
  image.replace(353, 5, "story");
  const std::string tail = "tail bytes the builder does not own";
  std::ofstream(dir.path() + "/QUILLM.CNF", std::ios::binary) << image << tail;
  std::ofstream(dir.path() + "/story.txt", std::ios::binary) << "One line.\r\n";
  // Changes one field through Alt+D and builds with F10. errorlevel then prints the exit code.
  std::ofstream(dir.path() + "/s.qms") << "run QMBUILD\nkeys Alt+D \"Saved\" F10\nerrorlevel\n";
  Outcome o = run_qmdos("--script " + dir.path() + "/s.qms --dir " + dir.path(), dir.path() + "/.err");
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("errorlevel 0"), std::string::npos) << o.out;
  const std::string saved = read_file(dir.path() + "/QUILLM.CNF");
  ASSERT_EQ(saved.size(), image.size() + tail.size());
  // The typed text lands at offset 14, inside the first 388 bytes, and the tail after them is
  // unchanged.
  EXPECT_EQ(saved.substr(14, 5), "Saved");
  EXPECT_EQ(saved.substr(388), tail);
}

// The swap files a scenario's resident copies made, in dir.
std::vector<std::string> swap_files(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error_code overload makes a missing or unreadable directory give an empty list rather than
  // throw.
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".$$$") found.push_back(e.path().filename().string());
  return found;
}

// When the machine ends with utilities resident, their swap files go with
// it. A swap file is named from the root: past the 63 characters of DOS's
// current directory by its true name, and where even that cannot name it
// (over 127 characters) there is none rather than one named relative to
// wherever the current directory is later.
TEST(ScriptedMachine, EndsWithoutLeavingSwapFiles) {
  struct Case {
    const char* what;
    std::string sub;  // the scenario directory, under the test's
    std::string out;  // what the script prints
  };
  // 70 characters is more than the 63 of DOS's current directory, and the 201 characters of the
  // last case are more than 127, so that case expects no swap files.
  const Case cases[] = {
      {"both swapping to disk", "s", "QMCAPTUR.$$$ exists\nQMTINTS.$$$ exists\n"},
      {"deeper than DOS's current directory", std::string(70, 'd'), "QMCAPTUR.$$$ exists\nQMTINTS.$$$ exists\n"},
      {"deeper than any DOS name", std::string(100, 'd') + "/" + std::string(100, 'e'),
       "QMCAPTUR.$$$ absent\nQMTINTS.$$$ absent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string scenario = dir.path() + "/" + c.sub;
    fs::create_directories(scenario);
    // ems=0 leaves both utilities to swap to disk. The exists lines report their swap files while
    // the machine runs.
    std::ofstream(dir.path() + "/s.qms")
        << "machine ems=0\nrun QMCAPTUR\nrun QMTINTS\nexists QMCAPTUR.$$$\nexists QMTINTS.$$$\n";
    Outcome o = run_qmdos("--script " + dir.path() + "/s.qms --dir " + scenario, dir.path() + "/.err");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    // After the run, no .$$$ file is left in the scenario or in the directory above it.
    EXPECT_EQ(swap_files(scenario), std::vector<std::string>{});
    EXPECT_EQ(swap_files(dir.path()), std::vector<std::string>{});
  }
}

// qmdos --script ended by a signal while a Linux program runs: the program
// is ended too, the swap files go, and so does the temporary directory.
TEST(ScriptedMachine, SignalEndsItCleanly) {
  // Covers both SIGTERM and SIGINT, with and without --dir.
  for (const bool own_dir : {false, true}) {
    for (const int sig : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(own_dir ? "--dir " : "temporary ") + ::strsignal(sig));
      TempDir dir;
      // The Linux program prints ready and then sleeps in place, so qmdos is still running it when
      // the signal comes.
      std::ofstream(dir.path() + "/wait.sh") << "#!/bin/sh\necho ready\nexec sleep 60\n";
      fs::permissions(dir.path() + "/wait.sh", fs::perms::owner_all);
      // The script runs QMCAPTUR, which leaves a swap file, then the Linux program by its host
      // path after C:.
      std::ofstream(dir.path() + "/s.qms") << "machine ems=0\nrun QMCAPTUR\nrun C:" + dir.path() + "/wait.sh\n";
      const std::string scenario = dir.path() + "/scenario";
      fs::create_directory(scenario);
      std::vector<std::string> args{std::string(QM_BIN_DIR) + "/qmdos", "--script", dir.path() + "/s.qms"};
      if (own_dir) args.insert(args.end(), {"--dir", scenario});
      int out[2];
      ASSERT_EQ(::pipe(out), 0);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child sends its standard output into the pipe and becomes qmdos. Exit code 127 marks a
      // failed execv.
      if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
      }
      ::close(out[1]);
      // Waits for the Linux program's word, at most 20 s.
      std::string seen;
      // Reads until ready appears, stopping on a poll timeout, an error or end of file.
      while (seen.find("ready\n") == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) break;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, size_t(n));
      }
      char cwd[4096] = {};
      const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
      // readlink does not end the name with a NUL, so the length it returns bounds the string. The
      // buffer keeps one byte spare.
      const ssize_t len = ::readlink(link.c_str(), cwd, sizeof cwd - 1);
      // qmdos's current directory is where its swap files sit: the scenario with --dir, otherwise
      // a temporary directory under /tmp/qmdos.
      const std::string where = len > 0 ? std::string(cwd, size_t(len)) : "";
      const bool ready = seen.find("ready\n") != std::string::npos;
      EXPECT_TRUE(ready) << seen;
      if (ready) {
        EXPECT_EQ(swap_files(where), std::vector<std::string>{"QMCAPTUR.$$$"}) << where;
        if (own_dir) {
          EXPECT_EQ(where, scenario);
        } else {
          EXPECT_EQ(where.rfind("/tmp/qmdos.", 0), 0u) << where;
        }
      }
      ::kill(pid, sig);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ::close(out[0]);
      // qmdos must catch the signal and exit on its own, with 128 plus the signal number as its
      // code.
      ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of ending";
      EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
      EXPECT_EQ(swap_files(scenario), std::vector<std::string>{});
      // Without --dir, the temporary directory must be gone as well.
      if (!own_dir && !where.empty()) {
        EXPECT_FALSE(fs::exists(where)) << where;
      }
    }
  }
}

}  // namespace
