// The builder's whole batch run in a simulated PC over a real directory.
#include "qmbuild/build_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "builder/generator.h"
#include "builder/settings.h"
#include "host/key_decoder.h"
#include "host/line_console.h"
#include "host/posix_files.h"
#include "pc/dos.h"
#include "pc/faulty_files.h"
#include "pc/machine.h"
#include "redirect.h"
#include "temp_dir.h"

namespace {

const std::string kStub = "#!stub\n" + std::string(100, 'S');
const std::string kText = "~E1Title~$$\r\n\r\nfirst page line\r\n\fsecond page\r\nmore     text\r\n";

class MemorySource : public builder::ByteSource {
 public:
  explicit MemorySource(const std::string& s) : s_(s) {}
  int read(uint8_t* buf, int cap) override {
    int n = int(std::min<size_t>(size_t(cap), s_.size() - pos_));
    std::memcpy(buf, s_.data() + pos_, size_t(n));
    pos_ += size_t(n);
    return n;
  }

 private:
  const std::string& s_;
  size_t pos_ = 0;
};

class MemorySink : public builder::ByteSink {
 public:
  int write(const uint8_t* d, int n) override {
    bytes.append(reinterpret_cast<const char*>(d), size_t(n));
    return n;
  }
  std::string bytes;
};

builder::Settings batch_settings(const std::string& input, const std::string& exe) {
  builder::Settings s;
  s.set_defaults();
  s.set_document_name("Test document");
  s.set_input_file_name(input);
  s.set_exe_file_name(exe);
  return s;
}

std::string file_image(const builder::Settings& s) {
  return std::string(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes);
}

// What the document program must hold: the stub, then exactly what the
// generator makes of the text with the settings as the run sees them.
std::string expected_document(builder::Settings s, const std::string& text, const std::string& base,
                              const std::string& stub = kStub) {
  s.empty_bookmarks();
  s.set_exe_base_name(base);
  MemorySource src(text);
  MemorySink sink;
  builder::generate_document(s, uint32_t(stub.size()), src, sink);
  return stub + sink.bytes;
}

// A directory with the builder's files, and a batch run in it.
class Workspace {
 public:
  TempDir dir;
  host::PosixFiles files;  // no APPEND path: only what the test puts here
  pc::FaultyFiles faulty{files};

  struct Result {
    int code;
    std::string out;
    std::string err;  // what went to the standard error handle
  };
  // keys: pressed one at a time whenever the builder waits for one; a wait
  // with none left ends the run (as a test failure).
  Result run(const std::string& tail, std::vector<pc::KeyPress> keys = {}, bool with_driver = true) {
    struct Keys : pc::Driver {
      std::vector<pc::KeyPress> left;
      void idle(pc::Machine& m, pc::Wait reason) override {
        if (reason == pc::Wait::time) {
          m.add_ticks(1);
          return;
        }
        if (left.empty()) throw std::runtime_error("the builder waits for a key the test did not give");
        m.press_key(left.front());
        left.erase(left.begin());
      }
    } driver;
    driver.left = std::move(keys);
    std::string out_path = dir.path() + "/.stdout";
    int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int code;
    std::string err;
    {
      host::LineConsole console(fd);
      pc::Machine m;
      m.set_console(&console);
      if (with_driver) m.set_driver(&driver);
      m.dos().set_files(&faulty);
      m.dos().set_error_output([&err](const uint8_t* b, size_t n) { err.append(reinterpret_cast<const char*>(b), n); });
      m.dos().add_program("QMBUILD", [] { return std::make_unique<qmbuild::BuildProgram>(); });
      code = m.dos().run("QMBUILD", tail);
    }
    ::close(fd);
    std::string out = dir.read(".stdout");
    std::filesystem::remove(out_path);
    return {code, out, err};
  }
};

TEST(BatchRun, MakesTheDocumentProgramAndLeavesSettingsAlone) {
  Workspace w;
  builder::Settings s = batch_settings("story.txt", "doc");
  // Bookmarks in the settings file are never passed on.
  s.set_bookmark(2, builder::Bookmark{"kept?", 3, 4});
  w.dir.write("QUILLM.CNF", file_image(s));
  w.dir.write("QMVUE.OVL", kStub);
  w.dir.write("story.txt", kText);
  w.dir.write("DOC.EXE", std::string(5000, 'x'));  // replaced, not appended to

  Workspace::Result r = w.run("/B");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Quillmere v2.1\n\nProcessing Completed.\nDOC.EXE sucessfully created.\n\n");
  EXPECT_EQ(w.dir.read("DOC.EXE"), expected_document(s, kText, "DOC.EXE"));
  EXPECT_EQ(w.dir.read("QUILLM.CNF"), file_image(s));
  EXPECT_EQ(r.err, "");
}

// The stub is copied in pieces: one larger than all of DOS memory (and not a
// multiple of the piece) arrives whole, with the pages placed after it.
TEST(BatchRun, StubLargerThanDosMemoryIsCopiedWhole) {
  Workspace w;
  builder::Settings s = batch_settings("story.txt", "doc");
  w.dir.write("QUILLM.CNF", file_image(s));
  std::string stub(1100000 + 7, '\0');
  for (size_t i = 0; i < stub.size(); ++i) stub[i] = char(i * 7 + i / 65536);
  w.dir.write("QMVUE.OVL", stub);
  w.dir.write("story.txt", kText);
  Workspace::Result r = w.run("/B");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(w.dir.read("DOC.EXE") == expected_document(s, kText, "DOC.EXE", stub));
}

TEST(BatchRun, LinuxTextIsBuiltAsDosReadsItWithAWarning) {
  Workspace w;
  builder::Settings s = batch_settings("linux.txt", "doc");
  w.dir.write("QUILLM.CNF", file_image(s));
  w.dir.write("QMVUE.OVL", kStub);
  const std::string text = "~E1Title~$$\n\nfirst line\n\fsecond page\n";
  w.dir.write("linux.txt", text);
  Workspace::Result r = w.run("/B");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Quillmere v2.1\n\nProcessing Completed.\nDOC.EXE sucessfully created.\n\n");
  EXPECT_EQ(w.dir.read("DOC.EXE"), expected_document(s, text, "DOC.EXE")) << "each LF an ordinary byte";
  EXPECT_EQ(r.err.find("Warning: linux.txt has Linux line ends"), 0u) << r.err;
  EXPECT_NE(r.err.find("unix2dos"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Warning", 1), std::string::npos) << "once: " << r.err;
}

TEST(BatchRun, SettingsFileNamedOnTheCommandLine) {
  Workspace w;
  w.dir.write("manual.cnf", file_image(batch_settings("story.txt", "out\\Manual.doc")));
  std::filesystem::create_directory(w.dir.path() + "/out");
  w.dir.write("QMVUE.OVL", kStub);
  w.dir.write("story.txt", kText);
  Workspace::Result r = w.run(" manual.cnf /b");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("OUT\\MANUAL.EXE sucessfully created."), std::string::npos) << r.out;
  EXPECT_EQ(w.dir.read("out/MANUAL.EXE").substr(0, kStub.size()), kStub);
}

// Each failure: its exit code, what is printed, and what is left on disk.
TEST(BatchRun, FailuresEndWithTheirExitCodes) {
  enum class Left { none, old, stub, partial };
  struct Case {
    const char* what;
    std::function<void(Workspace&)> setup;
    int code;
    std::string out_contains;
    Left exe_after;
  };
  const std::string banner = "Quillmere v2.1\n";
  auto usual = [](Workspace& w, const builder::Settings& s) {
    w.dir.write("QUILLM.CNF", file_image(s));
    w.dir.write("QMVUE.OVL", kStub);
    w.dir.write("story.txt", kText);
  };
  const std::vector<Case> cases = {
      {"no settings file", [](Workspace& w) { w.dir.write("QMVUE.OVL", kStub); }, 4, banner, Left::none},
      {"no viewer stub",
       [](Workspace& w) {
         w.dir.write("QUILLM.CNF", file_image(batch_settings("story.txt", "doc")));
         w.dir.write("DOC.EXE", "old");
       },
       1, banner + "Can't find QMVUE.OVL\n", Left::old},
      {"viewer stub no DOS disk could hold",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         std::filesystem::resize_file(w.dir.path() + "/QMVUE.OVL", 0x80000000u);  // sparse
         w.dir.write("DOC.EXE", "old");
       },
       1, banner + "QMVUE.OVL is too large to load.\n", Left::old},
      {"viewer stub unreadable",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         w.faulty.read_error_after("QMVUE.OVL", 50);
       },
       1, "Can't read QMVUE.OVL\n", Left::none},
      {"input text missing",
       [&](Workspace& w) { usual(w, batch_settings("nothere.txt", "doc")); },
       3, "Processing Page:\nERROR: 53  writing EXE file\n", Left::stub},
      {"disk full while writing pages",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         w.faulty.disk_full_after(kStub.size() + 700);
       },
       3, "\nERROR: 61  writing EXE file\n", Left::partial},
      {"input unreadable",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         w.faulty.read_error_after("story.txt", 10);
       },
       3, "\nERROR: 83  writing EXE file\n", Left::partial},
      {"document program cannot be created",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         w.faulty.critical_on_open("DOC.EXE");
       },
       2, "Error creating EXE file.\n", Left::none},
      {"text needing more than 4096 pages",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         std::string many;
         for (int i = 0; i < 4097; ++i) many += "x\r\n\f\r\n";
         w.dir.write("story.txt", many);
       },
       3, "ERROR: the text needs more than 4096 pages", Left::partial},
      {"MaxLines the form could never write",
       [&](Workspace& w) {
         builder::Settings s = batch_settings("story.txt", "doc");
         s.set_max_lines(5);
         usual(w, s);
       },
       4, "MaxLines", Left::none},
      {"negative LeftMargin",
       [&](Workspace& w) {
         builder::Settings s = batch_settings("story.txt", "doc");
         s.set_left_margin(-3);
         usual(w, s);
       },
       4, "LeftMargin", Left::none},
  };
  for (const Case& c : cases) {
    Workspace w;
    c.setup(w);
    Workspace::Result r = w.run("/B");
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.out_contains), std::string::npos) << c.what << "\n" << r.out;
    bool exists = std::filesystem::exists(w.dir.path() + "/DOC.EXE");
    std::string exe = w.dir.read("DOC.EXE");
    switch (c.exe_after) {
      case Left::none: EXPECT_FALSE(exists) << c.what; break;
      case Left::old: EXPECT_EQ(exe, "old") << c.what; break;
      case Left::stub: EXPECT_EQ(exe, kStub) << c.what; break;
      case Left::partial: EXPECT_GT(exe.size(), kStub.size()) << c.what; break;
    }
  }
}

// DOS device names as the text, the document program or the settings file:
// CON is standard input, NUL is empty, the rest cannot be used; no device is
// ever a document program. None of them may hang.
TEST(BatchRun, DeviceNamesNeverHang) {
  struct Case {
    std::string input, exe, tail, stdin_bytes;
    int code;
    std::string out_contains;
    std::string text_read;  // for a document program made: the text it holds
  };
  const std::string made = "DOC.EXE sucessfully created.";
  const std::string create_failed = "Error creating EXE file.\n";
  const std::string settings_blank = "InputFileName is blank";
  const std::vector<Case> cases = {
      {"CON", "doc", "/B", kText, 0, made, kText},
      {"con.txt", "doc", "/B", kText + "\x1Anot read", 0, made, kText},
      {"CON", "doc", "/B", "", 0, made, ""},
      {"NUL", "doc", "/B", kText, 0, made, ""},
      {"nul.txt", "doc", "/B", "", 0, made, ""},
      {"PRN", "doc", "/B", "", 3, "ERROR: 75  writing EXE file", {}},
      {"AUX", "doc", "/B", "", 3, "ERROR: 75  writing EXE file", {}},
      {"COM1", "doc", "/B", "", 3, "ERROR: 75  writing EXE file", {}},
      {"LPT3.TXT", "doc", "/B", "", 3, "ERROR: 75  writing EXE file", {}},
  };
  const std::vector<std::string> outputs = {"CON", "nul", "NUL.DOC", "PRN", "AUX", "COM4", "LPT1"};
  std::vector<Case> all = cases;
  for (const std::string& exe : outputs) all.push_back({"story.txt", exe, "/B", kText, 2, create_failed, {}});
  all.push_back({"story.txt", "doc", "CON /B", "", 4, settings_blank, {}});
  all.push_back({"story.txt", "doc", "nul /b", "", 4, settings_blank, {}});
  all.push_back({"story.txt", "doc", "PRN /B", "", 4, "", {}});
  for (const Case& c : all) {
    SCOPED_TRACE("input " + c.input + ", exe " + c.exe + ", tail " + c.tail);
    Workspace w;
    builder::Settings s = batch_settings(c.input, c.exe);
    w.dir.write("QUILLM.CNF", file_image(s));
    w.dir.write("QMVUE.OVL", kStub);
    w.dir.write("story.txt", kText);
    Redirect in(STDIN_FILENO, c.stdin_bytes);
    Workspace::Result r = w.run(c.tail);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.out_contains), std::string::npos) << r.out;
    if (c.code == 0) {
      EXPECT_EQ(w.dir.read("DOC.EXE"), expected_document(s, c.text_read, "DOC.EXE"));
    }
    for (const auto& e : std::filesystem::directory_iterator(w.dir.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "QUILLM.CNF" || name == "QMVUE.OVL" || name == "story.txt" || name == "DOC.EXE")
          << "made a file " << name;
    }
  }
}

std::vector<pc::KeyPress> typed(const std::string& text) {
  std::vector<pc::KeyPress> keys;
  for (char c : text) keys.push_back(host::char_key_press(uint8_t(c), 0));
  return keys;
}

// The interactive run: the form, then saving the settings, then the same
// steps as a batch run.
TEST(InteractiveRun, FormSavesThenMakes) {
  struct Case {
    const char* what;
    std::function<void(Workspace&)> setup;
    std::vector<pc::KeyPress> keys;
    int code;
    std::string out;  // contained in the output
    bool saved, made;
  };
  std::vector<pc::KeyPress> make = typed("story.txt");
  make.push_back(host::char_key_press('e', pc::kAlt));
  for (const pc::KeyPress& k : typed("doc")) make.push_back(k);
  make.push_back(*host::named_key_press("F10", 0));
  auto files = [](Workspace& w) {
    w.dir.write("QMVUE.OVL", kStub);
    w.dir.write("story.txt", kText);
  };
  const std::vector<Case> cases = {
      {"F10 saves and makes", files, make, 0,
       "Quillmere v2.1\n\nProcessing Completed.\nDOC.EXE sucessfully created.\n\n", true, true},
      {"Esc quits: nothing saved, nothing made, nothing said", files,
       {*host::named_key_press("Esc", 0)}, 0, "Quillmere v2.1\n", false, false},
      {"a settings file that cannot be written does not stop the document",
       [&](Workspace& w) {
         files(w);
         w.faulty.critical_on_open("QUILLM.CNF");
       },
       make, 0, "Cannot save the settings in QUILLM.CNF (error", false, true},
  };
  for (const Case& c : cases) {
    Workspace w;
    c.setup(w);
    Workspace::Result r = w.run("", c.keys);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(std::filesystem::exists(w.dir.path() + "/QUILLM.CNF"), c.saved) << c.what;
    EXPECT_EQ(std::filesystem::exists(w.dir.path() + "/DOC.EXE"), c.made) << c.what;
    if (c.saved) {
      EXPECT_EQ(w.dir.read("QUILLM.CNF").size(), 388u) << c.what;
    }
  }
}

// A document program that cannot be written is never replaced; one that is
// written is runnable, whatever the case of the name it had.
TEST(BatchRun, ReadOnlyAndMixedCaseDocumentPrograms) {
  {
    Workspace w;
    w.dir.write("QUILLM.CNF", file_image(batch_settings("story.txt", "doc")));
    w.dir.write("QMVUE.OVL", kStub);
    w.dir.write("story.txt", kText);
    w.dir.write("Doc.Exe", "old");
    ASSERT_EQ(::chmod((w.dir.path() + "/Doc.Exe").c_str(), 0555), 0);
    Workspace::Result r = w.run("/B");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("Error creating EXE file."), std::string::npos) << r.out;
    EXPECT_EQ(w.dir.read("Doc.Exe"), "old");
  }
  {
    Workspace w;
    builder::Settings s = batch_settings("story.txt", "out");
    w.dir.write("QUILLM.CNF", file_image(s));
    w.dir.write("QMVUE.OVL", kStub);
    w.dir.write("story.txt", kText);
    w.dir.write("out.exe", "one");
    w.dir.write("Out.Exe", "two");
    ASSERT_EQ(::chmod((w.dir.path() + "/out.exe").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((w.dir.path() + "/Out.Exe").c_str(), 0644), 0);
    Workspace::Result r = w.run("/B");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("OUT.EXE sucessfully created."), std::string::npos) << r.out;
    // One of the two was deleted, the other rewritten.
    int left = 0;
    for (const char* name : {"out.exe", "Out.Exe"}) {
      struct stat st;
      if (::stat((w.dir.path() + "/" + name).c_str(), &st) != 0) continue;
      ++left;
      EXPECT_TRUE(st.st_mode & S_IXUSR) << name << " is not executable";
      EXPECT_EQ(w.dir.read(name), expected_document(s, kText, "OUT.EXE")) << name;
    }
    EXPECT_EQ(left, 1);
  }
}

TEST(InteractiveRun, WithNothingToReadKeysFromTheFormIsRefused) {
  Workspace w;
  w.dir.write("QMVUE.OVL", kStub);
  Workspace::Result r = w.run("", {}, false);
  EXPECT_EQ(r.code, qmbuild::kExitNoForm);
  EXPECT_NE(r.out.find("QMBUILD /B"), std::string::npos) << r.out;
}

TEST(CommandLine, BatchSwitchAndSettingsFile) {
  struct Case {
    const char* tail;
    const char* file;
    bool batch;
  };
  const Case cases[] = {
      {"", "QUILLM.CNF", false},              {"/B", "QUILLM.CNF", true},
      {" manual.cnf /b", "MANUAL.CNF", true}, {"MANUAL.CNF", "MANUAL.CNF", false},
      {"\t/b   x.cnf  ", "X.CNF", true},       {"/B /B", "/B", true},
      {"OTHER.CNF/B", "OTHER.CNF", true},     {"./build/x.cnf /b", "./BUILD/X.CNF", true},
      {"/b/x.cnf", "/X.CNF", true},           {"./build/x.cnf", "./BUILD/X.CNF", false},
      {"a/b1.cnf /B", "A/B1.CNF", true},      {"/b.cnf", "/B.CNF", false},
      {"/Bx/y.cnf /B", "/BX/Y.CNF", true},    {"x.cnf\t/B\t", "X.CNF", true},
  };
  for (const Case& c : cases) {
    qmbuild::CommandLine cl = qmbuild::parse_command_line(c.tail);
    EXPECT_EQ(cl.settings_file, c.file) << "tail \"" << c.tail << "\"";
    EXPECT_EQ(cl.batch, c.batch) << "tail \"" << c.tail << "\"";
  }
}

TEST(ExeNames, DerivedFromTheTypedName) {
  struct Case {
    const char* typed;
    const char* exe;
    const char* base;
  };
  const Case cases[] = {
      {"report", "REPORT.EXE", "REPORT.EXE"},
      {"my.doc", "MY.EXE", "MY.EXE"},
      {"c:\\docs\\manual", "C:\\DOCS\\MANUAL.EXE", "MANUAL.EXE"},
      {"a:/out/x.y.z", "A:/OUT/X.EXE", "X.EXE"},
      {"averyverylongname   ", "AVERYVERYLONGNAME.EXE", "AVERYVERYLON"},
  };
  for (const Case& c : cases) {
    qmbuild::ExeNames n = qmbuild::derive_exe_names(c.typed);
    EXPECT_EQ(n.exe_file_name, c.exe) << c.typed;
    EXPECT_EQ(n.exe_base_name, c.base) << c.typed;
  }
}

TEST(ErrorNumbers, DosErrorsMapToTheBuildersNumbers) {
  const std::pair<int, int> cases[] = {{1, 54}, {2, 53}, {3, 76}, {4, 67}, {5, 75},
                                       {6, 52}, {15, 68}, {29, 29}, {83, 83}};
  for (auto [dos, number] : cases) EXPECT_EQ(qmbuild::error_number(uint16_t(dos)), number) << dos;
}

}  // namespace
