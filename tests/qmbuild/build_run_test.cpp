// The builder's whole batch run in a simulated PC over a real directory.
#include "qmbuild/build_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "builder/generator.h"
#include "builder/settings.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/line_console.h"
#include "host/files/posix_files.h"
#include "pc/dos.h"
#include "pc/faulty_files.h"
#include "pc/machine.h"
#include "redirect.h"
#include "temp_dir.h"

namespace {

// The bytes written as QMVUE.OVL; expected_document places them first in every document program,
// so a successful run's output starts with them.
const std::string kStub = "#!stub\n" + std::string(100, 'S');
// Holds colour codes (~E1 … ~$$), CR LF line ends, a form feed that starts a second page, and a
// run of spaces.
const std::string kText = "~E1Title~$$\r\n\r\nfirst page line\r\n\fsecond page\r\nmore     text\r\n";

// Hands out the referenced string in pieces of at most cap bytes and then 0 once drained; it keeps
// a reference, so the string must outlive the source.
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

// Collects every byte written and always reports the whole count as written.
class MemorySink : public builder::ByteSink {
 public:
  int write(const uint8_t* d, int n) override {
    bytes.append(reinterpret_cast<const char*>(d), size_t(n));
    return n;
  }
  std::string bytes;
};

// Settings as a settings file would hold them: the defaults plus a document name, an input text
// and a document program name.
builder::Settings batch_settings(const std::string& input, const std::string& exe) {
  builder::Settings s;
  s.set_defaults();
  s.set_document_name("Test document");
  s.set_input_file_name(input);
  s.set_exe_file_name(exe);
  return s;
}

// The raw settings record, as stored in QUILLM.CNF; its size is sizeof s.bytes.
std::string file_image(const builder::Settings& s) {
  return std::string(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes);
}

// What the document program must hold: the stub, then exactly what the
// generator makes of the text with the settings as the run sees them.
std::string expected_document(builder::Settings s, const std::string& text, const std::string& base,
                              const std::string& stub = kStub) {
  // The run drops the settings file's bookmarks and sets the base name it derives, so the expected
  // program is made from settings changed the same way.
  s.empty_bookmarks();
  s.set_exe_base_name(base);
  MemorySource src(text);
  MemorySink sink;
  // Given the stub's size, the generator lays the pages out to follow the stub.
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
    // Timed waits advance the clock a tick so they can end. Key waits press the next key given.
    // When no key is left, the 80 by 25 text screen at segment B800 is captured, one character
    // byte out of each two-byte cell, and thrown, which ends the run as a failure.
    struct Keys : pc::Driver {
      std::vector<pc::KeyPress> left;
      void idle(pc::Machine& m, pc::Wait reason) override {
        if (reason == pc::Wait::time) {
          m.add_ticks(1);
          return;
        }
        if (left.empty()) {
          std::string screen;
          for (int row = 0; row < 25; ++row) {
            // Cell offsets are (row * 80 + col) * 2; for example, row 1, column 0 is at 160.
            for (int col = 0; col < 80; ++col) screen.push_back(char(m.mem.read8(pc::FarPtr(0xB800, uint16_t((row * 80 + col) * 2)))));
            screen += "\n";
          }
          throw std::runtime_error("the builder waits for a key the test did not give; the screen:\n" + screen);
        }
        m.press_key(left.front());
        left.erase(left.begin());
      }
    } driver;
    driver.left = std::move(keys);
    std::string out_path = dir.path() + "/.stdout";
    // Standard output goes through a line console into this file, created or truncated for each
    // run.
    int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int code;
    std::string err;
    {
      host::LineConsole console(fd);
      pc::Machine m;
      m.set_console(&console);
      // Without the driver nothing can supply a key; one test uses this to check that the form is
      // refused.
      if (with_driver) m.set_driver(&driver);
      m.dos().set_files(&faulty);
      m.dos().set_error_output([&err](const uint8_t* b, size_t n) { err.append(reinterpret_cast<const char*>(b), n); });
      m.dos().add_program("QMBUILD", [] { return std::make_unique<qmbuild::BuildProgram>(); });
      code = m.dos().run("QMBUILD", tail);
    }
    ::close(fd);
    std::string out = dir.read(".stdout");
    // Removed so that directory listings made by the tests see only the builder's files.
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
  // The old program is longer than the new one, so any bytes left past the new end would show in
  // the comparison.
  w.dir.write("DOC.EXE", std::string(5000, 'x'));  // replaced, not appended to

  Workspace::Result r = w.run("/B");
  EXPECT_EQ(r.code, 0);
  // The output, misspelling included, is matched exactly.
  EXPECT_EQ(r.out, "Quillmere v2.1\n\nProcessing Completed.\nDOC.EXE sucessfully created.\n\n");
  EXPECT_EQ(w.dir.read("DOC.EXE"), expected_document(s, kText, "DOC.EXE"));
  // The settings file must come out of a batch run byte for byte as it went in.
  EXPECT_EQ(w.dir.read("QUILLM.CNF"), file_image(s));
  EXPECT_EQ(r.err, "");
}

// Texts as Linux editors write them build the document of their CR LF,
// code page 437 form, byte for byte.
TEST(BatchRun, LineEndsAndEncodingsBuildTheDosFormsDocument) {
  struct Case {
    const char* what;
    std::string text;  // as handed over
    std::string dos;   // its CR LF, code page 437 form
    // Only the /CP437 case changes the tail.
    std::string tail = "/B";
    std::string err = "";  // contained in standard error ("" : nothing there)
  };
  // The "across a read" case takes 32767 of these, so the lead byte of é sits at offset 32767 and
  // its trail byte at 32768.
  const std::string far(40000, 'x');  // past the first read
  // Each of the 400 lines is 99 x's with alternating CR LF and LF ends, about 40,000 ASCII bytes,
  // so the first non-ASCII byte after them comes beyond the first read. dos_lines is the same text
  // with every end CR LF.
  std::string lines, dos_lines;  // 400 lines, past the first read
  for (int i = 0; i < 400; ++i) {
    lines += std::string(99, 'x') + (i % 2 ? "\n" : "\r\n");
    dos_lines += std::string(99, 'x') + "\r\n";
  }
  const std::vector<Case> cases = {
      {"CR LF, code page 437", "Caf\x82 ~E1ok~$$\r\n\fnext\r\n", "Caf\x82 ~E1ok~$$\r\n\fnext\r\n"},
      {"LF", "one\ntwo\n\n\fthree\n", "one\r\ntwo\r\n\r\n\fthree\r\n"},
      {"LF and CR LF mixed", "one\r\ntwo\nthree\r\n\n", "one\r\ntwo\r\nthree\r\n\r\n"},
      {"CR alone", "one\rtwo\r", "one\r\ntwo\r\n"},
      {"UTF-8 with LF", "Caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x82\n", "Caf\x82 \xC4\xB3\r\n"},
      {"UTF-8 with CR LF and colour codes", "~E1\xC3\x9C" "ber~$$\r\n", "~E1\x9A" "ber~$$\r\n"},
      {"UTF-8 byte order mark dropped", "\xEF\xBB\xBFna\xC3\xAFve\n", "na\x8Bve\r\n"},
      {"UTF-8 character across a read", far.substr(0, 32767) + "\xC3\xA9\n", far.substr(0, 32767) + "\x82\r\n"},
      {"UTF-8 up to Ctrl+Z, anything after", "\xC3\xA9\n\x1A\xFF\xFE", "\x82\r\n\x1A\xFF\xFE"},
      {"not UTF-8: code page 437 as it is", "Caf\x82\n\xC3\xA9\xFF\n", "Caf\x82\r\n\xC3\xA9\xFF\r\n"},
      {"ASCII only", "plain\n", "plain\r\n"},
      // Pages of ASCII are built before the first other byte is met.
      {"UTF-8 first met pages in", lines + "Caf\xC3\xA9\n", dos_lines + "Caf\x82\r\n"},
      {"code page 437 first met pages in", lines + "\x82\xFF\n", dos_lines + "\x82\xFF\r\n"},
      {"/CP437 takes UTF-8 bytes as they are", "Caf\xC3\xA9\n", "Caf\xC3\xA9\r\n", "/B /cp437"},
      {"characters code page 437 lacks", "ok\n\xE2\x82\xAC 5 \xE2\x9C\x93\xE2\x82\xAC\n", "ok\r\n? 5 ??\r\n", "/B",
       "qmbuild: story.txt:2: not in code page 437, shown as \"?\": \xE2\x82\xAC\xE2\x9C\x93\n"},
      {"a character code page 437 lacks, past the first read", "\xC3\xA9\n" + lines + "\xE2\x82\xAC\n",
       "\x82\r\n" + dos_lines + "?\r\n", "/B", "qmbuild: story.txt:402: not in code page 437"},
  };
  // Each case gets a fresh directory and machine.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    builder::Settings s = batch_settings("story.txt", "doc");
    w.dir.write("QUILLM.CNF", file_image(s));
    w.dir.write("QMVUE.OVL", kStub);
    w.dir.write("story.txt", c.text);
    Workspace::Result r = w.run(c.tail);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Quillmere v2.1\n\nProcessing Completed.\nDOC.EXE sucessfully created.\n\n");
    // Compared with EXPECT_TRUE so that a mismatch does not print both whole programs.
    EXPECT_TRUE(w.dir.read("DOC.EXE") == expected_document(s, c.dos, "DOC.EXE"));
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // The input text is never rewritten, whatever its encoding.
    EXPECT_EQ(w.dir.read("story.txt"), c.text);
  }
}

// The stub is copied in pieces: one larger than all of DOS memory (and not a
// multiple of the piece) arrives whole, with the pages placed after it.
TEST(BatchRun, StubLargerThanDosMemoryIsCopiedWhole) {
  Workspace w;
  builder::Settings s = batch_settings("story.txt", "doc");
  w.dir.write("QUILLM.CNF", file_image(s));
  // 1,100,007 bytes, not a whole number of pieces. Each byte depends on its index and its 64 KB
  // block: byte 0 is 0 while byte 65536 is 1, so a piece placed wrongly shows.
  std::string stub(1100000 + 7, '\0');
  for (size_t i = 0; i < stub.size(); ++i) stub[i] = char(i * 7 + i / 65536);
  w.dir.write("QMVUE.OVL", stub);
  w.dir.write("story.txt", kText);
  Workspace::Result r = w.run("/B");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(w.dir.read("DOC.EXE") == expected_document(s, kText, "DOC.EXE", stub));
}

// Warnings name each line once, and stop after a bounded number of lines.
TEST(BatchRun, MissingCharactersAreListedWithinBounds) {
  Workspace w;
  builder::Settings s = batch_settings("story.txt", "doc");
  w.dir.write("QUILLM.CNF", file_image(s));
  w.dir.write("QMVUE.OVL", kStub);
  std::string text;
  // 500 lines, each with the euro sign twice.
  for (int i = 0; i < 500; ++i) text += "\xE2\x82\xAC\xE2\x82\xAC line\n";
  w.dir.write("story.txt", text);
  Workspace::Result r = w.run("/B");
  EXPECT_EQ(r.code, 0);
  size_t lines = 0;
  for (char ch : r.err) lines += ch == '\n';
  // 20 lines are named, each once despite its two euro signs, then one summary of the remaining
  // 500 - 20 = 480 lines: 21 in all.
  EXPECT_EQ(lines, 21u) << r.err;
  EXPECT_NE(r.err.find("story.txt:1: not in code page 437, shown as \"?\": \xE2\x82\xAC\n"), std::string::npos);
  EXPECT_NE(r.err.find("qmbuild: story.txt: 480 more lines"), std::string::npos) << r.err;
}

TEST(BatchRun, SettingsFileNamedOnTheCommandLine) {
  Workspace w;
  // The backslash is taken as a directory separator and the extension is replaced, so the program
  // is made at out/MANUAL.EXE.
  w.dir.write("manual.cnf", file_image(batch_settings("story.txt", "out\\Manual.doc")));
  std::filesystem::create_directory(w.dir.path() + "/out");
  w.dir.write("QMVUE.OVL", kStub);
  w.dir.write("story.txt", kText);
  Workspace::Result r = w.run(" manual.cnf /b");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("out\\MANUAL.EXE sucessfully created."), std::string::npos) << r.out;
  // Only the leading stub is compared.
  EXPECT_EQ(w.dir.read("out/MANUAL.EXE").substr(0, kStub.size()), kStub);
}

// Each failure: its exit code, what is printed on either stream, and the
// document program of an earlier run kept as it was, with no file left over.
TEST(BatchRun, FailuresEndWithTheirExitCodesAndKeepTheOldDocument) {
  struct Case {
    const char* what;
    std::function<void(Workspace&)> setup;
    int code;
    std::string out_contains;
    std::string err_contains;
  };
  const std::string banner = "Quillmere v2.1\n";
  // Writes the three files a successful run needs.
  auto usual = [](Workspace& w, const builder::Settings& s) {
    w.dir.write("QUILLM.CNF", file_image(s));
    w.dir.write("QMVUE.OVL", kStub);
    w.dir.write("story.txt", kText);
  };
  const std::vector<Case> cases = {
      {"no settings file", [](Workspace& w) { w.dir.write("QMVUE.OVL", kStub); }, 4, banner,
       "qmbuild: QUILLM.CNF: No such file or directory; make settings with qmcnf, or build a text directly: "
       "qmbuild story.txt /B\n"},
      {"no viewer stub", [](Workspace& w) { w.dir.write("QUILLM.CNF", file_image(batch_settings("story.txt", "doc"))); },
       1, banner + "Can't find QMVUE.OVL\n", "qmbuild: QMVUE.OVL: not found"},
      {"input text missing", [&](Workspace& w) { usual(w, batch_settings("missing.txt", "doc")); }, 3,
       "Processing Page:\nERROR: 53  writing EXE file\n", "qmbuild: missing.txt: No such file or directory\n"},
      {"input text is a directory",
       [&](Workspace& w) {
         // The input text names a directory; the DOS error for it becomes the builder's number 75.
         usual(w, batch_settings("sub", "doc"));
         std::filesystem::create_directory(w.dir.path() + "/sub");
       },
       3, "ERROR: 75  writing EXE file\n", "qmbuild: sub: Is a directory\n"},
      {"viewer stub no DOS disk could hold",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         // A sparse file of 0x80000000 bytes, rejected for its size alone, so it takes no real
         // disk space.
         std::filesystem::resize_file(w.dir.path() + "/QMVUE.OVL", 0x80000000u);  // sparse
       },
       1, banner + "QMVUE.OVL is too large to load.\n", ""},
      {"viewer stub unreadable",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         // Reads of the stub fail after 50 bytes.
         w.faulty.read_error_after("QMVUE.OVL", 50);
       },
       1, "Can't read QMVUE.OVL\n", ""},
      {"disk full while writing pages",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         // The disk fills after the stub plus 700 bytes, so the failure comes while pages are
         // written.
         w.faulty.disk_full_after(kStub.size() + 700);
       },
       3, "\nERROR: 61  writing EXE file\n", "DOC.EXE: No space left on device\n"},
      {"input unreadable",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         // Reads of the text fail after 10 bytes, which the builder reports as error 83.
         w.faulty.read_error_after("story.txt", 10);
       },
       3, "\nERROR: 83  writing EXE file\n", "qmbuild: story.txt: Input/output error\n"},
      {"document program cannot be created",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         // Opening the document program fails with a critical error.
         w.faulty.critical_on_open("DOC.EXE");
       },
       2, "Error creating EXE file.\n", "qmbuild: DOC.EXE: Input/output error\n"},
      {"document program read-only",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         ::chmod((w.dir.path() + "/DOC.EXE").c_str(), 0444);
       },
       2, "Error creating EXE file.\n", "qmbuild: DOC.EXE: Permission denied\n"},
      {"document program in a missing directory",
       [&](Workspace& w) { usual(w, batch_settings("story.txt", "nodir/doc")); }, 2, "Error creating EXE file.\n",
       "qmbuild: nodir/DOC.EXE: No such file or directory\n"},
      {"document program named like a directory",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "d"));
         std::filesystem::create_directory(w.dir.path() + "/D.EXE");
       },
       2, "Error creating EXE file.\n", "qmbuild: D.EXE: Is a directory\n"},
      {"text needing more than 4096 pages",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         std::string many;
         // 4097 form feeds each start a new page, taking the text past 4096 pages.
         for (int i = 0; i < 4097; ++i) many += "x\r\n\f\r\n";
         w.dir.write("story.txt", many);
       },
       3, "ERROR: the text needs more than 4096 pages", ""},
      {"MaxLines the form could never write",
       [&](Workspace& w) {
         builder::Settings s = batch_settings("story.txt", "doc");
         // Exit code 4 and a message naming MaxLines show the settings are checked before anything
         // is made.
         s.set_max_lines(5);
         usual(w, s);
       },
       4, banner, "qmbuild: QUILLM.CNF: MaxLines"},
      {"negative LeftMargin",
       [&](Workspace& w) {
         builder::Settings s = batch_settings("story.txt", "doc");
         s.set_left_margin(-3);
         usual(w, s);
       },
       4, banner, "qmbuild: QUILLM.CNF: LeftMargin"},
      {"settings file that is a text",
       [&](Workspace& w) {
         usual(w, batch_settings("story.txt", "doc"));
         // A text where the settings record should be is refused without reading it.
         w.dir.write("QUILLM.CNF", kText);
       },
       4, banner, "qmbuild: QUILLM.CNF: not a settings file; not read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    // Every failing case must leave this "old" program exactly as it was.
    w.dir.write("DOC.EXE", "old");
    c.setup(w);
    std::vector<std::string> before;
    // The listing before and after must match: no file is made and none removed.
    for (const auto& e : std::filesystem::directory_iterator(w.dir.path())) before.push_back(e.path().filename());
    Workspace::Result r = w.run("/B");
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.out_contains), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
    EXPECT_EQ(w.dir.read("DOC.EXE"), "old");
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(w.dir.path())) after.push_back(e.path().filename());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "files made or removed";
  }
}

// An input that never ends is cut off with a message, not read for ever.
TEST(BatchRun, EndlessInputIsRefused) {
  Workspace w;
  // /dev/zero never ends; reading stops at 256 MB with exit code 3, and since no DOC.EXE existed,
  // none may appear.
  w.dir.write("QUILLM.CNF", file_image(batch_settings("/dev/zero", "doc")));
  w.dir.write("QMVUE.OVL", kStub);
  Workspace::Result r = w.run("/B");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("ERROR: the text goes on past 256 MB; no document program was made."), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("qmbuild: /dev/zero: longer than 256 MB"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(w.dir.path() + "/DOC.EXE"));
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
  // CON reads standard input up to a Ctrl+Z; NUL gives an empty text, with or without an
  // extension; PRN, AUX, COMn and LPTn fail with error 75.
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
  // Every device name given as the document program is refused with exit code 2.
  for (const std::string& exe : outputs) all.push_back({"story.txt", exe, "/B", kText, 2, create_failed, {}});
  // A device named as the settings file gives exit code 4; CON and NUL yield a record with a blank
  // InputFileName.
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
    // Standard input is replaced by this case's bytes for the run, so a read from CON gets them
    // and cannot block.
    Redirect in(STDIN_FILENO, c.stdin_bytes);
    Workspace::Result r = w.run(c.tail);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE((r.out + r.err).find(c.out_contains), std::string::npos) << r.out << r.err;
    if (c.code == 0) {
      // For CON, the program holds what came on standard input before any Ctrl+Z.
      EXPECT_EQ(w.dir.read("DOC.EXE"), expected_document(s, c.text_read, "DOC.EXE"));
    }
    // No file other than the four the test wrote may appear.
    for (const auto& e : std::filesystem::directory_iterator(w.dir.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "QUILLM.CNF" || name == "QMVUE.OVL" || name == "story.txt" || name == "DOC.EXE")
          << "made a file " << name;
    }
  }
}

// One key press per character, with no modifier.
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
  // Types the input name, presses Alt+E and types doc, then F10; the saved settings and the made
  // DOC.EXE show that doc reached the program name.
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
         // Saving the settings fails on opening, yet the program must still be made and exit code
         // 0 returned.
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
      // A saved settings file is 388 bytes.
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
    // With the file not writable the run fails with exit code 2 and the old bytes stay.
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
    // Two files differing only in case both match OUT.EXE; exactly one must be replaced and made
    // executable, the other left alone.
    w.dir.write("out.exe", "one");
    w.dir.write("Out.Exe", "two");
    ASSERT_EQ(::chmod((w.dir.path() + "/out.exe").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((w.dir.path() + "/Out.Exe").c_str(), 0644), 0);
    Workspace::Result r = w.run("/B");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("OUT.EXE sucessfully created."), std::string::npos) << r.out;
    // One of the two is replaced, runnable; the other is not touched.
    int replaced = 0;
    for (const char* name : {"out.exe", "Out.Exe"}) {
      struct stat st;
      ASSERT_EQ(::stat((w.dir.path() + "/" + name).c_str(), &st), 0) << name;
      const std::string bytes = w.dir.read(name);
      if (bytes == "one" || bytes == "two") continue;
      ++replaced;
      EXPECT_TRUE(st.st_mode & S_IXUSR) << name << " is not executable";
      EXPECT_EQ(bytes, expected_document(s, kText, "OUT.EXE")) << name;
    }
    EXPECT_EQ(replaced, 1);
  }
}

// A text named on the command line is built; a settings file named there is
// used as one; neither is ever written as something else.
TEST(NamedFile, TextOrSettingsFile) {
  // One F10 press saves the form's settings and builds.
  std::vector<pc::KeyPress> f10 = {*host::named_key_press("F10", 0)};
  const std::string long_dir = "a-directory-with-a-rather-long-name";
  const std::string long_path = long_dir + "/story.txt";
  // Cut after 35 characters, ".EXE" and all, this name would be the text's own.
  const std::string long_name(35, 'n');
  struct Case {
    const char* what;
    std::string tail;
    bool with_cnf;  // a QUILLM.CNF naming other.txt and OTHER, DocumentName "From CNF"
    std::vector<pc::KeyPress> keys;
    int code;
    std::string exe;  // made, holding story.txt ("" : none)
    std::string cnf_input, cnf_exe;  // QUILLM.CNF's names after the run ("" : as before)
    std::string err_contains = "";
    std::string out_contains = "";
  };
  const std::vector<Case> cases = {
      {"text, batch, no settings file", "story.txt /B", false, {}, 0, "STORY.EXE", "", ""},
      {"text, batch, settings from QUILLM.CNF", "story.txt /b", true, {}, 0, "STORY.EXE", "", ""},
      {"text, form, F10 saves QUILLM.CNF", "story.txt", false, f10, 0, "STORY.EXE", "STORY.TXT", "STORY"},
      {"text with a long path", long_path + " /B", false, {}, 0, "STORY.EXE", "", ""},
      {"text with a long path, form", long_path, true, f10, 0, "STORY.EXE", long_path.substr(0, 35), "STORY"},
      {"settings file, batch", "QUILLM.CNF /B", true, {}, 0, "OTHER.EXE", "", ""},
      {"missing file, batch", "missing.txt /B", true, {}, 4, "", "", "",
       "qmbuild: MISSING.TXT: No such file or directory; make settings with qmcnf"},
      {"a program, batch", "prog.exe /B", true, {}, 4, "", "", "",
       "qmbuild: PROG.EXE: a program, neither a text nor a settings file"},
      {"a program, form", "prog.exe", true, {}, 4, "", "", "", "a program"},
      {"a text named as its document program would be", "notes.exe /B", false, {}, 2, "", "", "",
       "qmbuild: NOTES.EXE: is the text being read; name another document program"},
      {"a text whose name leaves no room for .EXE", long_name + " /B", false, {}, 0, std::string(31, 'N') + ".EXE",
       "", ""},
      {"a text with a UTF-8 name", "caf\xC3\xA9.txt /B", false, {}, 0, "CAF\xC3\xA9.EXE", "", "", "",
       "\nCAF\xC3\xA9.EXE sucessfully created."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    w.dir.write("QMVUE.OVL", kStub);
    w.dir.write("story.txt", kText);
    w.dir.write("other.txt", kText);
    // Starts with the ELF magic bytes, so it is taken as a program and refused.
    w.dir.write("prog.exe", std::string("\x7F" "ELF\0\0\0", 7) + kText);
    std::filesystem::create_directory(w.dir.path() + "/" + long_dir);
    w.dir.write(long_path, kText);
    w.dir.write("notes.exe", kText);
    w.dir.write(long_name, kText);
    w.dir.write("caf\xC3\xA9.txt", kText);
    builder::Settings cnf = batch_settings("other.txt", "other");
    cnf.set_document_name("From CNF");
    if (c.with_cnf) w.dir.write("QUILLM.CNF", file_image(cnf));
    Workspace::Result r = w.run(c.tail, c.keys);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.out_contains), std::string::npos) << r.out;
    EXPECT_EQ(w.dir.read("story.txt"), kText);
    EXPECT_EQ(w.dir.read(long_path), kText);
    EXPECT_EQ(w.dir.read("notes.exe"), kText);
    EXPECT_EQ(w.dir.read(long_name), kText);
    EXPECT_EQ(w.dir.read("prog.exe"), std::string("\x7F" "ELF\0\0\0", 7) + kText);
    if (!c.exe.empty()) {
      // Settings from QUILLM.CNF when one was written, otherwise the defaults.
      builder::Settings used = c.with_cnf ? cnf : builder::Settings();
      if (!c.with_cnf) used.set_defaults();
      const std::string doc = w.dir.read(c.exe);
      ASSERT_GT(doc.size(), 318u);
      // All but the last 318 bytes must match the expected program; those bytes are taken from the
      // made program itself. Bytes 14 to 21 of them hold the document name: "From CNF" when the
      // settings file was used, eight blanks otherwise.
      EXPECT_EQ(doc, expected_document(used, kText, c.exe).substr(0, doc.size() - 318) + doc.substr(doc.size() - 318));
      EXPECT_EQ(doc.substr(doc.size() - 318 + 14, 8), c.with_cnf ? "From CNF" : "        ");
    }
    if (!c.cnf_input.empty()) {
      ASSERT_TRUE(std::filesystem::exists(w.dir.path() + "/QUILLM.CNF"));
      builder::Settings saved;
      const std::string bytes = w.dir.read("QUILLM.CNF");
      ASSERT_EQ(bytes.size(), 388u);
      saved.load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      // Names are compared without trailing blanks; the form saves the text name upper-cased, or a
      // long path cut to 35 characters.
      EXPECT_EQ(std::string(builder::without_trailing_blanks(saved.input_file_name())), c.cnf_input);
      EXPECT_EQ(std::string(builder::without_trailing_blanks(saved.exe_file_name())), c.cnf_exe);
    } else if (c.with_cnf) {
      // A settings file the run did not save must be byte for byte as written.
      EXPECT_EQ(w.dir.read("QUILLM.CNF"), file_image(cnf));
    } else {
      EXPECT_FALSE(std::filesystem::exists(w.dir.path() + "/QUILLM.CNF"));
    }
  }
}

// The form's settings replace the settings file whole: the bytes past the
// record stay, a file that is not a settings file is left alone, and a
// failure keeps the old file.
TEST(InteractiveRun, SettingsFileReplacedWhole) {
  const std::vector<pc::KeyPress> f10 = {*host::named_key_press("F10", 0)};
  builder::Settings s = batch_settings("story.txt", "doc");
  const std::string tail_bytes = "past the record";
  struct Case {
    const char* what;
    std::string tail;
    std::string before;  // the settings file's bytes before the run
    std::function<void(Workspace&)> fault;
    bool replaced;
    std::string err_contains;
  };
  const std::vector<Case> cases = {
      {"longer file keeps its tail", "", file_image(s) + tail_bytes, nullptr, true, ""},
      {"disk full: the old file stays", "", file_image(s) + tail_bytes,
       [](Workspace& w) { w.faulty.disk_full_after(100); }, false, "QUILLM.CNF: No space left on device"},
      {"named settings file", "my.cnf", file_image(s), nullptr, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    w.dir.write("QMVUE.OVL", kStub);
    w.dir.write("story.txt", kText);
    const std::string file = c.tail.empty() ? "QUILLM.CNF" : "MY.CNF";
    w.dir.write(file, c.before);
    if (c.fault) c.fault(w);
    Workspace::Result r = w.run(c.tail, f10);
    EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
    const std::string after = w.dir.read(file);
    if (c.replaced) {
      builder::Settings expect = s;
      // A file shorter than the record is expected to be loaded over the defaults before the form
      // saves it.
      if (c.before.size() < 388) {
        expect.set_defaults();
        expect.load(reinterpret_cast<const uint8_t*>(c.before.data()), c.before.size());
      }
      expect.empty_bookmarks();
      EXPECT_EQ(after.substr(0, 388), file_image(expect));
      // Bytes past the 388-byte record must be as before; the min keeps the cut valid when the
      // file is shorter.
      EXPECT_EQ(after.substr(std::min<size_t>(388, after.size())),
                c.before.size() > 388 ? c.before.substr(388) : "");
    } else {
      EXPECT_EQ(after, c.before);
      EXPECT_NE(r.out.find("Cannot save the settings in QUILLM.CNF"), std::string::npos) << r.out;
    }
    for (const auto& e : std::filesystem::directory_iterator(w.dir.path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << "left " << e.path();
  }
}

TEST(InteractiveRun, WithNothingToReadKeysFromTheFormIsRefused) {
  Workspace w;
  w.dir.write("QMVUE.OVL", kStub);
  // Without a driver no key can come, so the form is refused with kExitNoForm and the output
  // points to QMBUILD /B.
  Workspace::Result r = w.run("", {}, false);
  EXPECT_EQ(r.code, qmbuild::kExitNoForm);
  EXPECT_NE(r.out.find("QMBUILD /B"), std::string::npos) << r.out;
}

TEST(CommandLine, SwitchesAndName) {
  struct Case {
    const char* tail;
    const char* file;
    bool batch;
    bool cp437 = false;
  };
  // Switches are found case-insensitively, alone or glued to a name; the first other word is the
  // file, and a second /B becomes the file. Only the final name component is upper-cased, the
  // directory part kept. "/b.cnf", "/Bx/…" and "/cp437x/…" are file names, not switches.
  const Case cases[] = {
      {"", "QUILLM.CNF", false},
      {"/B", "QUILLM.CNF", true},
      {" manual.cnf /b", "MANUAL.CNF", true},
      {"MANUAL.CNF", "MANUAL.CNF", false},
      {"\t/b   x.cnf  ", "X.CNF", true},
      {"/B /B", "/B", true},
      {"OTHER.CNF/B", "OTHER.CNF", true},
      {"./build/x.cnf /b", "./build/X.CNF", true},
      {"/b/x.cnf", "/X.CNF", true},
      {"./build/x.cnf", "./build/X.CNF", false},
      {"a/b1.cnf /B", "a/B1.CNF", true},
      {"/b.cnf", "/B.CNF", false},
      {"/Bx/y.cnf /B", "/Bx/Y.CNF", true},
      {"x.cnf\t/B\t", "X.CNF", true},
      {"Docs/story.txt /cp437 /b", "Docs/STORY.TXT", true, true},
      {"/CP437/B", "QUILLM.CNF", true, true},
      {"/cp437x/s.txt", "/cp437x/S.TXT", false, false},
  };
  for (const Case& c : cases) {
    qmbuild::CommandLine cl = qmbuild::parse_command_line(c.tail);
    EXPECT_EQ(cl.settings_file, c.file) << "tail \"" << c.tail << "\"";
    EXPECT_EQ(cl.batch, c.batch) << "tail \"" << c.tail << "\"";
    EXPECT_EQ(cl.cp437, c.cp437) << "tail \"" << c.tail << "\"";
  }
}

TEST(ExeNames, DerivedFromTheTypedName) {
  struct Case {
    const char* typed;
    const char* exe;
    const char* base;
  };
  // The name from the final component's first dot on is replaced by .EXE, and only that component
  // is upper-cased. Trailing blanks are dropped, and the base name is the final component cut to
  // 12 characters: AVERYVERYLONGNAME.EXE gives AVERYVERYLON.
  const Case cases[] = {
      {"report", "REPORT.EXE", "REPORT.EXE"},
      {"my.doc", "MY.EXE", "MY.EXE"},
      {"c:\\docs\\manual", "c:\\docs\\MANUAL.EXE", "MANUAL.EXE"},
      {"a:/out/x.y.z", "a:/out/X.EXE", "X.EXE"},
      {"my.docs/guide", "my.docs/GUIDE.EXE", "GUIDE.EXE"},
      {"./guide", "./GUIDE.EXE", "GUIDE.EXE"},
      {"Docs/story.v2", "Docs/STORY.EXE", "STORY.EXE"},
      {"averyverylongname   ", "AVERYVERYLONGNAME.EXE", "AVERYVERYLON"},
  };
  for (const Case& c : cases) {
    qmbuild::ExeNames n = qmbuild::derive_exe_names(c.typed);
    EXPECT_EQ(n.exe_file_name, c.exe) << c.typed;
    EXPECT_EQ(n.exe_base_name, c.base) << c.typed;
  }
}

TEST(ErrorNumbers, DosErrorsMapToTheBuildersNumbers) {
  // DOS error codes map to the builder's numbers, e.g. 2 (file not found) to 53 and 5 (access
  // denied) to 75; 29 and 83 keep their values.
  const std::pair<int, int> cases[] = {{1, 54}, {2, 53}, {3, 76}, {4, 67}, {5, 75},
                                       {6, 52}, {15, 68}, {29, 29}, {83, 83}};
  for (auto [dos, number] : cases) EXPECT_EQ(qmbuild::error_number(uint16_t(dos)), number) << dos;
}

}  // namespace
