// The help compiler: help source read, checked and written in the file
// layout the viewer reads; dumped back to source that compiles to the same
// bytes; the command's errors and its all-or-nothing output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "helpc/binary.h"
#include "helpc/format.h"
#include "helpc/source.h"
#include "helpc/writer.h"
#include "temp_dir.h"

namespace {

// Returns the file's whole contents as raw bytes; a path that cannot be opened gives an empty
// string, which the round-trip test catches with its check for empty source.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything the source can say, in one file.
const char* const kFullSource = R"(# every kind of markup
title Test help ▒ title
window left=2 top=2 width=40 height=6 frame=-1
colours frame=1F text=17 link=1E selected=70
options initial=1 history=1

topic 1 first
options continued=yes
text
Plain text with {#4F}colour{#text} and {link A second|a link} here.
{mark B 3|marked}, {{braces}} and }} and a ☺ glyph░
end{}
trailing blank {}
{link C next|next}{link D back|back}{link E none|none}
{#1E}{link F first|inside}{#text}
end

topic 2 second
window left=10 top=10 width=20 height=3 frame=2
colours frame=70 text=70 link=74 selected=1F
options initial=0 layer=1 continued=0 history=2
text
end

topic 3
options history=0
link line=2 column=3 extent=1 key=Z target=1
link line=1 column=1 extent=0 key=@ target=back
text
short
two lines
end
)";

// Each case runs source to parse, to bytes, to a read-back copy, to a dump, to a second parse and
// back to bytes, and the last bytes must equal the first; the read-back topics must also keep the
// parsed lines and links.
TEST(HelpCompiler, SourceCompilesDumpsAndCompilesToTheSameBytes) {
  struct Case {
    const char* name;
    std::string source;
  };
  // The second case reads a file under QM_SOURCE_DIR while the test runs; if the file is missing,
  // read_file yields "" and the case stops at the empty check instead of parsing nothing.
  const Case cases[] = {
      {"every kind of markup", kFullSource},
      {"the builder's help text", read_file(std::string(QM_SOURCE_DIR) + "/content/quillm.hlp.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.source.empty());
    helpc::HelpSource src;
    std::string error;
    ASSERT_TRUE(helpc::parse_source(c.source, "src", src, error)) << error;
    const std::string bytes = helpc::write_help(src);
    helpc::HelpSource back;
    // Start is seeded with 99 so that the check below proves read_help_bytes sets it; help data
    // written on its own must report an offset of 0.
    uint32_t start = 99;
    ASSERT_TRUE(helpc::read_help_bytes(bytes, back, start, error)) << error;
    EXPECT_EQ(start, 0u);
    ASSERT_EQ(back.topics.size(), src.topics.size());
    for (size_t i = 0; i < src.topics.size(); ++i) {
      EXPECT_EQ(back.topics[i].lines, src.topics[i].lines);
      EXPECT_EQ(back.topics[i].links, src.topics[i].links);
    }
    // The dump is made from the read-back copy, not from src, so what the file alone holds must be
    // enough to rebuild the same bytes.
    const std::string dumped = helpc::format_source(back);
    helpc::HelpSource again;
    ASSERT_TRUE(helpc::parse_source(dumped, "dump", again, error)) << error << "\n" << dumped;
    EXPECT_EQ(helpc::write_help(again), bytes) << dumped;
  }
}

// A topic holding the raw bytes 1 to 255 must survive format_source and parse_source unchanged, so
// the dump has to spell every one of them in a form the parser reads back.
TEST(HelpCompiler, EveryCharacterDumpsAndReadsBack) {
  helpc::HelpSource src;
  helpc::Topic t;
  std::string all;
  // Byte 0 is left out; in parsed lines a 0 byte starts a colour change, as the markup test shows.
  for (int b = 1; b <= 255; ++b) all += char(b);
  // The first line gets bytes 1 to 128 (128 characters), the second bytes 129 to 255 (127
  // characters).
  t.lines = {all.substr(0, 128), all.substr(128)};
  src.topics.push_back(t);
  const std::string bytes = helpc::write_help(src);
  helpc::HelpSource again;
  std::string error;
  ASSERT_TRUE(helpc::parse_source(helpc::format_source(src), "dump", again, error)) << error;
  EXPECT_EQ(again.topics[0].lines, t.lines);
  EXPECT_EQ(helpc::write_help(again), bytes);
}

TEST(HelpCompiler, MarkupBecomesLinesAndLinks) {
  helpc::HelpSource src;
  std::string error;
  ASSERT_TRUE(helpc::parse_source(kFullSource, "src", src, error)) << error;
  ASSERT_EQ(src.topics.size(), 3u);
  EXPECT_EQ(src.title, "Test help \xB1 title");
  const helpc::Topic& t = src.topics[0];
  using namespace std::string_literals;
  // Colour markup becomes a 0 byte followed by an attribute: {#4F} gives 0,4Fh and {#text} gives
  // 0,17h, the topic's text colour from the colours line; a link's words are wrapped in the link
  // colour 1Eh and then back to text.
  EXPECT_EQ(t.lines[0], "Plain text with \0\x4F" "colour\0\x17 and \0\x1E" "a link\0\x17 here."s);
  // Doubled braces and a lone }} each become one brace, and the UTF-8 glyphs become single code
  // page 437 bytes.
  EXPECT_EQ(t.lines[1], "marked, {braces} and } and a \x01 glyph\xB0");
  // The line "end{}" is kept as text and yields "end", so only a bare end closes the text; the
  // trailing {} on the next line likewise keeps its trailing space.
  EXPECT_EQ(t.lines[2], "end");
  EXPECT_EQ(t.lines[3], "trailing blank ");
  EXPECT_EQ(t.continued, 1);
  ASSERT_EQ(t.links.size(), 6u);
  // Column 28 counts only visible characters: "Plain text with colour and " is 27 long. Extent 5
  // for the six characters of "a link" means extent counts the characters after the first, and
  // lines are numbered from 1.
  EXPECT_EQ(t.links[0], (helpc::Link{1, 28, 5, 'A', 2}));
  EXPECT_EQ(t.links[1], (helpc::Link{2, 1, 5, 'B', 3}));
  // The link targets next, back and none become the special constants, not topic numbers.
  EXPECT_EQ(t.links[2].target, helpc::kTargetNext);
  EXPECT_EQ(t.links[3].target, helpc::kTargetBack);
  EXPECT_EQ(t.links[4].target, helpc::kTargetNone);
  EXPECT_EQ(t.links[5], (helpc::Link{6, 1, 5, 'F', 1}));
  // Link statements come first, in their order.
  EXPECT_EQ(src.topics[2].links[0], (helpc::Link{2, 3, 1, 'Z', 1}));
  // These come from topic 2's statements: layer=1 sets layering, history=2 sets history_mode, the
  // window's frame=2 sets frame_style and initial=0 sets initial_link.
  EXPECT_EQ(src.topics[1].history_mode, 2);
  EXPECT_EQ(src.topics[1].layering, 1);
  EXPECT_EQ(src.topics[1].frame_style, 2);
  EXPECT_EQ(src.topics[1].initial_link, 0);
}

// Each case must fail, and its message must contain the expected text, whose form is name:line:
// reason. Matching with find lets a message carry more detail after it.
TEST(HelpCompiler, ErrorsNameFileLineAndReason) {
  struct Case {
    std::string source;
    std::string error;
  };
  const std::string head = "topic 1\nwindow left=2 top=2 width=20 height=5 frame=1\ntext\n";
  // Faults of a whole topic (a lowercase link key, the window's size, the initial link) are
  // reported at the topic statement's line, 1, with a "topic 1:" prefix, not at the text line. An
  // oversized left=999999999 is reported as a window fault, not as a bad number.
  const Case cases[] = {
      {"", "f:1: no topics"},
      {"frobnicate 3\n", "f:1: unknown statement frobnicate"},
      {"topic 2\n", "f:1: topic 1 expected here, not 2"},
      {"text\n", "f:1: this belongs to a topic"},
      {head + "{#4}\nend\n", "f:4: colour escape {#4}"},
      {head + "{link A 1 missing bar}\nend\n", "f:4: link without |"},
      {head + "{link A nowhere|x}\nend\n", "f:4: link target nowhere: no such topic"},
      {head + "{link AB 1|x}\nend\n", "f:4: a link is {link K TARGET|words}"},
      {head + "{link a 1|x}\nend\n", "f:1: topic 1: link 1 (text line 1): selection character"},
      {head + "{link A 1|}\nend\n", "f:4: a link needs at least one character"},
      {head + "{link A 1|x\nend\n", "f:4: link words not closed"},
      {head + "{nonsense}\nend\n", "f:4: unknown markup"},
      {head + "a\tb\nend\n", "f:4: a tab character"},
      {head + "日本\nend\n", "f:4: character U+65E5 is not in code page 437"},
      {head + "\xC3\nend\n", "f:4: not valid UTF-8"},
      {head + "line\n", "f:3: text not closed by a line: end"},
      {head + "end\nwindow left=1\n", "f:5: window after the topic's text"},
      {"topic 1\nwindow left=70 top=2 width=20 height=5 frame=1\ntext\nend\n", "f:1: topic 1: the window"},
      {"topic 1\nwindow left=2 top=20 width=20 height=5 frame=-1\ntext\nend\n", "runs past row 25"},
      {"topic 1\noptions initial=2\ntext\nend\n", "f:1: topic 1: initial link 2 but the topic has 0 links"},
      {"topic 1\noptions layer=2\ntext\nend\n", "layer must be 0 or 1"},
      {"topic 1\noptions history=3\ntext\nend\n", "history must be 0, 1 or 2"},
      {"topic 1\nwindow width=x\n", "f:2: width: x is not a number"},
      {"topic 1\ncolours text=1G\n", "f:2: text: 1G is not a hex number"},
      {"topic 1\ncolours shade=12\n", "f:2: colours has no setting shade"},
      {head + std::string(160, 'x') + "\nend\n", "text line 1 is 160 bytes"},
      {head + "{link A 1|" + std::string(25, 'x') + "}\nend\n", "runs past the window's right edge"},
      {"topic 1 a\ntext\nend\ntopic 2 a\n", "f:4: label a used twice"},
      {"topic 1\ncolours frame=FFFFFFFF\n", "f:2: frame: FFFFFFFF is not a hex number"},
      {"topic 1\nwindow left=999999999\n", "f:1: topic 1: the window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    helpc::HelpSource src;
    std::string error;
    EXPECT_FALSE(helpc::parse_source(c.source, "f", src, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Topic numbers are signed 16-bit words in the file: one more would wrap.
TEST(HelpCompiler, TopicCountStopsAtTheFormatsLimit) {
  std::string text;
  for (int n = 1; n <= helpc::kMaxTopics; ++n) text += "topic " + std::to_string(n) + "\n";
  helpc::HelpSource src;
  std::string error;
  ASSERT_TRUE(helpc::parse_source(text, "f", src, error)) << error;
  // 32767 is the largest value of a signed 16-bit word.
  EXPECT_EQ(src.topics.size(), 32767u);
  text += "topic 32768\n";
  EXPECT_FALSE(helpc::parse_source(text, "f", src, error));
  EXPECT_EQ(error, "f:32768: more than 32767 topics; a help file holds no more");
}

// stored_line either returns the line unchanged or returns a shorter encoded form and sets
// compressed; a short line ("ab") or an empty one gains nothing and stays plain.
TEST(HelpCompiler, LinesStoredCompressedOnlyWhenShorterAndExact) {
  struct Case {
    std::string line;
    bool compressed;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"Hello world", true},
      {"ab", false},
      {"", false},
      {"x\0\xFF" "xxxxxxxxxx"s, false},  // FFh would come back as a space
      {std::string(140, 'y'), false},   // longer than the encoder takes
      {std::string(30, ' ') + "z", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    bool compressed = false;
    const std::string stored = helpc::stored_line(c.line, compressed);
    EXPECT_EQ(compressed, c.compressed);
    if (!compressed) EXPECT_EQ(stored, c.line);
    else EXPECT_LT(stored.size(), c.line.size());
  }
}

// write_help is given the offset 777 and the flag true, and the result is placed after 777 bytes
// of other content; read_help_bytes must then find the help data starting at 777.
TEST(HelpCompiler, HelpDataBehindOtherContent) {
  helpc::HelpSource src;
  std::string error;
  ASSERT_TRUE(helpc::parse_source(kFullSource, "src", src, error));
  const std::string other(777, 'E');
  // The offset passed must equal the length of what precedes the help data, here the 777 bytes of
  // other.
  const std::string bytes = other + helpc::write_help(src, 777, true);
  helpc::HelpSource back;
  uint32_t start = 0;
  ASSERT_TRUE(helpc::read_help_bytes(bytes, back, start, error)) << error;
  EXPECT_EQ(start, 777u);
  EXPECT_EQ(back.topics[0].lines, src.topics[0].lines);
  // The length 6 is given explicitly because the expected bytes end in two zero bytes, which a
  // plain C string would cut off.
  EXPECT_EQ(bytes.substr(bytes.size() - 188, 6), std::string("\xFB\xFC\x09\x03\0\0", 6));
}

// The tests mix dir.write with plain relative paths and with shell redirections into err.txt, so
// they rely on the working directory being dir's path while a test runs.
class Command : public ::testing::Test {
 protected:
  // args are pasted into the shell line unquoted, so names with spaces or shell characters would
  // be split or interpreted.
  int qmhelpc(const std::string& args) {
    // Under timeout(1): an input that blocks fails the test with 124.
    const int status =
        std::system(("timeout 20 " + std::string(QM_BIN_DIR) + "/qmhelpc " + args + " 2>err.txt >out.txt").c_str());
    // A run ended by a signal gives -1, which no exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDir dir;
};

TEST_F(Command, BadSourceLeavesTheOldFileAndSaysWhere) {
  dir.write("good.txt", "topic 1\ntext\nhello\nend\n");
  dir.write("bad.txt", "topic 1\ntext\nhello\n");
  ASSERT_EQ(qmhelpc("good.txt OUT.HLP"), 0);
  const std::string good = dir.read("OUT.HLP");
  EXPECT_NE(qmhelpc("bad.txt OUT.HLP"), 0);
  EXPECT_EQ(dir.read("err.txt"), "bad.txt:2: text not closed by a line: end\n");
  EXPECT_EQ(dir.read("OUT.HLP"), good);
  int files = 0;
  // Only names beginning with a dot are counted as leftovers.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0) << "no temporary file left behind";
}

// --behind puts the help data after base.bin's 300 bytes; the dump records this in its first line,
// and compiling the dump behind the same file must give identical output.
TEST_F(Command, DumpCompilesBackBehindAFileToo) {
  dir.write("src.txt", kFullSource);
  dir.write("base.bin", std::string(300, '\x90'));
  ASSERT_EQ(qmhelpc("src.txt ONE.HLP --behind base.bin"), 0);
  ASSERT_EQ(qmhelpc("--dump ONE.HLP"), 0);
  const std::string dumped = dir.read("out.txt");
  // rfind from position 0 returning 0 is a prefix test.
  EXPECT_EQ(dumped.rfind("# The help data follows 300 bytes", 0), 0u);
  dir.write("dumped.txt", dumped);
  ASSERT_EQ(qmhelpc("dumped.txt TWO.HLP --behind base.bin"), 0);
  EXPECT_EQ(dir.read("TWO.HLP"), dir.read("ONE.HLP"));
  EXPECT_NE(qmhelpc("--dump base.bin"), 0);
  EXPECT_NE(dir.read("err.txt").find("not a help file"), std::string::npos);
}

// Inputs that are not what they seem: read nothing that blocks, is endless
// or is not a file, and say which and why.
TEST_F(Command, RefusesInputsThatAreNotFiles) {
  dir.write("good.txt", "topic 1\ntext\nhello\nend\n");
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("folder");
  // truncate makes an 8 GiB sparse file that uses almost no disk space but exceeds the
  // 268435456-byte (256 MiB) limit in the expected message.
  ASSERT_EQ(std::system("truncate -s 8G sparse.txt"), 0);
  struct Case {
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"folder OUT.HLP", "qmhelpc: cannot read folder: a directory, not a file\n"},
      {"pipe OUT.HLP", "qmhelpc: cannot read pipe: not a regular file\n"},
      {"/dev/zero OUT.HLP", "qmhelpc: cannot read /dev/zero: not a regular file\n"},
      {"sparse.txt OUT.HLP", "qmhelpc: cannot read sparse.txt: larger than 268435456 bytes\n"},
      {"good.txt OUT.HLP --behind pipe", "qmhelpc: cannot read pipe: not a regular file\n"},
      {"--dump pipe", "qmhelpc: cannot read pipe: not a regular file\n"},
      {"--dump folder", "qmhelpc: cannot read folder: a directory, not a file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(qmhelpc(c.args), 1);
    EXPECT_EQ(dir.read("err.txt"), c.error);
    // OUT.HLP must not appear even when the source itself is good, so a bad --behind input is
    // refused before any output is written.
    EXPECT_FALSE(std::filesystem::exists("OUT.HLP"));
  }
}

// Only a regular file or a new name is replaced, a symbolic link is written
// through, and the temporary name fits beside the longest output name.
TEST_F(Command, ReplacesOnlyRegularFilesAndWritesThroughLinks) {
  dir.write("good.txt", "topic 1\ntext\nhello\nend\n");
  ASSERT_EQ(qmhelpc("good.txt REF.HLP"), 0);
  const std::string compiled = dir.read("REF.HLP");
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("sub");
  dir.write("sub/old.hlp", "old");
  std::filesystem::create_symlink("sub/old.hlp", "to_old");
  std::filesystem::create_symlink("new.hlp", "sub/to_new");  // relative to sub/
  std::filesystem::create_symlink("sub/to_new", "sub2");  // a chain
  // A link to itself, so resolving it fails with the system's "too many levels" error, which the
  // message carries.
  std::filesystem::create_symlink("loop", "loop");
  // 255 bytes is NAME_MAX on Linux, so writing this name succeeds only if the temporary name used
  // while writing is no longer than that.
  const std::string longest(255, 'L');

  struct Case {
    std::string output;
    int code;
    std::string lands_in;  // "" when nothing is written
    std::string error;
  };
  const Case cases[] = {
      {"pipe", 1, "", "qmhelpc: cannot write pipe: not a regular file\n"},
      {"sub", 1, "", "qmhelpc: cannot write sub: not a regular file\n"},
      {"/dev/null", 1, "", "qmhelpc: cannot write /dev/null: not a regular file\n"},
      {"loop", 1, "", "qmhelpc: cannot write loop: Too many levels of symbolic links\n"},
      {"to_old", 0, "sub/old.hlp", ""},
      {"sub/to_new", 0, "sub/new.hlp", ""},
      {longest, 0, longest, ""},
  };
  for (const Case& c : cases) {
    // The trace is cut to 20 characters so that the 255-character name does not flood the output.
    SCOPED_TRACE(c.output.substr(0, 20));
    EXPECT_EQ(qmhelpc("good.txt " + c.output), c.code);
    EXPECT_EQ(dir.read("err.txt"), c.error);
    // For the link cases, the compiled bytes must land in the file the link points to; the checks
    // after the loop confirm that the links themselves are still links.
    if (!c.lands_in.empty()) EXPECT_EQ(dir.read(c.lands_in), compiled);
  }
  struct stat st;
  // lstat checks the entry itself without following it: the refused pipe must still be a FIFO.
  ASSERT_EQ(::lstat("pipe", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink("to_old"));
  EXPECT_TRUE(std::filesystem::is_symlink("sub/to_new"));
  // Removing the earlier result makes the chained write create sub/new.hlp afresh.
  std::filesystem::remove("sub/new.hlp");
  // sub2 points to sub/to_new, which points to new.hlp relative to sub, so the output lands in
  // sub/new.hlp two links down.
  EXPECT_EQ(qmhelpc("good.txt sub2"), 0);
  EXPECT_EQ(dir.read("sub/new.hlp"), compiled);
  int hidden = 0;
  // sub is scanned too, because output written through the links lands there.
  for (const char* d : {".", "sub"})
    for (auto& e : std::filesystem::directory_iterator(d)) hidden += e.path().filename().string()[0] == '.';
  EXPECT_EQ(hidden, 0) << "no temporary file left behind";
}

TEST_F(Command, DumpToAFullOutputFails) {
  dir.write("good.txt", "topic 1\ntext\nhello\nend\n");
  ASSERT_EQ(qmhelpc("good.txt ONE.HLP"), 0);
  // This runs without qmhelpc(), because standard output must go to /dev/full, where every write
  // fails with "No space left on device", instead of to out.txt.
  const int status = std::system(("timeout 20 " + std::string(QM_BIN_DIR) +
                                  "/qmhelpc --dump ONE.HLP >/dev/full 2>err.txt").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.read("err.txt"), "qmhelpc: cannot write the standard output: No space left on device\n");
}

}  // namespace
