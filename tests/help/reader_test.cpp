// The help file reader against small files made here: where the help data
// starts, the header checks, topic loading and line reading, hostile bytes.
#include "help/reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "help/state.h"
#include "help_fixture.h"
#include "helpc/writer.h"

namespace {

using help_test::HelpFixture;
using help_test::link;
using help_test::topic;

// Topic 1 has 3 lines and one link to topic 2. Topic 2 has 8 lines and links to the back and next
// targets, so both special targets get read back.
helpc::HelpSource two_topics() {
  helpc::HelpSource src;
  src.topics.push_back(topic(1, 3, {link(2, 1, 'A', 2)}));
  src.topics.push_back(topic(2, 8, {link(1, 1, 'B', helpc::kTargetBack), link(8, 3, 'C', helpc::kTargetNext)}));
  return src;
}

// Overwrites two bytes at position at with v, low byte first.
void put16(std::string& b, size_t at, int v) {
  const char bytes[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
  b.replace(at, 2, bytes, 2);
}
void put32(std::string& b, size_t at, uint32_t v) {
  const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
  b.replace(at, 4, bytes, 4);
}
// Reads four bytes little-endian by shifting them in from the highest byte down; bytes 01 00 00 00
// give 1.
uint32_t get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}
// Where topic t's header lies in a file from write_help.
size_t topic_at(const std::string& b, int t) { return get32(b, get32(b, 58) + size_t(t - 1) * 10); }

// Runs the reader inside a program: opens the file with the starting topic,
// then hands it to the test.
struct Opened {
  int open_status = 0;
  help::ViewerState st;
};

// Sets the starting topic before opening, since open_help_file checks it. The test body runs only
// after a successful open, and the reader is closed either way inside the program.
template <typename Fn>
Opened with_reader(HelpFixture& f, int start_topic, Fn fn, const char* name = "QUILLM.HLP") {
  Opened o;
  f.run([&](pc::Machine& m, const pc::Process& p) {
    // The reader works in the program's image segment from offset 0x100 and keeps its state in
    // o.st, which outlives the program for later checks.
    help::Reader r(m, pc::FarPtr(p.image_seg, 0x100), o.st);
    o.st.topic = start_topic;
    o.open_status = r.open_help_file(name);
    if (o.open_status == 0) fn(r, o.st);
    r.close();
    return 0;
  });
  return o;
}

struct OpenCase {
  const char* name;
  std::function<std::string(std::string)> edit;  // of a good two-topic file
  int start_topic;
  int status;
};

// Each case edits a freshly compiled two-topic file and expects a status from the open alone. Byte
// 48 holds the magic and byte 44 the format level, so 199 is refused while 300 passes. A 60-byte
// cut that keeps the magic is too short, while 100 bytes of 'x' are not help at all.
TEST(OpenHelpFile, StatusesForHeaderAndStartingTopic) {
  const OpenCase cases[] = {
      {"good file", [](std::string b) { return b; }, 1, 0},
      {"last topic", [](std::string b) { return b; }, 2, 0},
      {"starting topic N + 1", [](std::string b) { return b; }, 3, help::kBadStartTopic},
      {"starting topic 0", [](std::string b) { return b; }, 0, help::kBadStartTopic},
      {"bad magic", [](std::string b) { put16(b, 48, 0xFDFD); return b; }, 1, help::kNotHelpFile},
      {"bad magic wins over a bad topic", [](std::string b) { put16(b, 48, 0); return b; }, 9, help::kNotHelpFile},
      {"format level 199", [](std::string b) { put32(b, 44, 199); return b; }, 1, help::kNotHelpFile},
      {"format level 300", [](std::string b) { put32(b, 44, 300); return b; }, 1, 0},
      {"fewer than 188 bytes, no help", [](std::string) { return std::string(100, 'x'); }, 1, help::kNotHelpFile},
      {"empty file", [](std::string) { return std::string(); }, 1, help::kNotHelpFile},
      {"header cut after the magic", [](std::string b) { return b.substr(0, 60); }, 1, help::kFileTooShort},
      {"trailer pointing past the end",
       [](std::string b) {
         // A 188-byte trailer is appended with a 32-bit position at byte 2. A position far past
         // the file, or one that is negative as a signed value, makes the file count as not help.
         std::string t(188, '\0');
         put16(t, 0, 0xFCFB);
         put32(t, 2, 1u << 30);
         return b + t;
       },
       1, help::kNotHelpFile},
      {"trailer pointing at a negative position",
       [](std::string b) {
         std::string t(188, '\0');
         put16(t, 0, 0xFCFB);
         put32(t, 2, 0xFFFFFFF0u);
         return b + t;
       },
       1, help::kNotHelpFile},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    HelpFixture f;
    f.write("QUILLM.HLP", c.edit(helpc::write_help(two_topics())));
    EXPECT_EQ(with_reader(f, c.start_topic, [](help::Reader&, help::ViewerState&) {}).open_status, c.status);
  }
}

TEST(OpenHelpFile, FileErrorsBecomeErrorNumbers) {
  HelpFixture f;
  // Nothing has been written yet, so the missing file gives 53, and a path through a missing
  // directory gives 76.
  EXPECT_EQ(with_reader(f, 1, [](help::Reader&, help::ViewerState&) {}).open_status, 53);
  EXPECT_EQ(with_reader(f, 1, [](help::Reader&, help::ViewerState&) {}, "NODIR\\QUILLM.HLP").open_status, 76);
  // A critical error fails the open through the reader's own handler, which
  // is gone again afterwards.
  f.write("QUILLM.HLP", helpc::write_help(two_topics()));
  f.faulty.critical_on_open("QUILLM");
  // Vector 0x24 is the DOS critical-error vector; it must hold the same pointer after the failed
  // open as before it.
  const pc::FarPtr before = f.m.vector(0x24);
  EXPECT_EQ(with_reader(f, 1, [](help::Reader&, help::ViewerState&) {}).open_status, 57);
  EXPECT_EQ(f.m.vector(0x24), before);
  // A read that fails outright reports its own number.
  f.faulty.critical_on_open("NOTHING");
  // Reads of QUILLM fail after 100 bytes, so the open succeeds and the first topic load fails with
  // 57.
  f.faulty.read_error_after("QUILLM", 32 + 68);  // the trailer and the header arrive
  auto read_failed = with_reader(f, 1, [](help::Reader& r, help::ViewerState&) { EXPECT_EQ(r.load_topic(), 57); });
  EXPECT_EQ(read_failed.open_status, 0);
  EXPECT_EQ(help::error_number(4), 78);
  EXPECT_EQ(help::error_number(5), 75);
  EXPECT_EQ(help::error_number(6), 52);
}

TEST(LoadTopic, ReadsBackWhatTheCompilerWrote) {
  // Also behind other content, where every position is absolute.
  for (const bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "behind a trailer" : "stand-alone");
    HelpFixture f;
    const helpc::HelpSource src = two_topics();
    const std::string other = behind ? std::string(1000, 'Z') : "";
    f.write("QUILLM.HLP", other + helpc::write_help(src, uint32_t(other.size()), behind));
    with_reader(f, 2, [&](help::Reader& r, help::ViewerState& st) {
      // Both topics are loaded afresh one after the other in the same open. Each load is checked
      // for counts, width, every line, the empty line just past the last, and every link's line,
      // key and jump target.
      for (int t = 1; t <= 2; ++t) {
        st.topic = t;
        st.afresh = true;
        ASSERT_EQ(r.load_topic(), 0);
        const helpc::Topic& want = src.topics[size_t(t - 1)];
        EXPECT_EQ(st.t.lines, int(want.lines.size()));
        EXPECT_EQ(st.t.links, int(want.links.size()));
        EXPECT_EQ(st.t.width, want.width);
        for (int i = 1; i <= st.t.lines; ++i) EXPECT_EQ(r.read_help_line(i), want.lines[size_t(i - 1)]);
        EXPECT_EQ(r.read_help_line(st.t.lines + 1), "");
        for (int x = 1; x <= st.t.links; ++x) {
          // Link slots are 1-based: slot x holds the compiler's link x-1.
          EXPECT_EQ(st.link[size_t(x)].line, want.links[size_t(x - 1)].line);
          EXPECT_EQ(st.link[size_t(x)].key, want.links[size_t(x - 1)].key);
          EXPECT_EQ(r.read_jump(st.link[size_t(x)].jump), want.links[size_t(x - 1)].target);
        }
      }
    });
  }
}

TEST(LoadTopic, LineOffsetTableCarriesLengthsAndFlags) {
  helpc::HelpSource src;
  helpc::Topic t = topic(1, 0);
  // Plain "ab", compressed (a run of 20 x), empty.
  t.lines = {"ab", std::string(20, 'x'), ""};
  src.topics.push_back(t);
  HelpFixture f;
  f.write("QUILLM.HLP", helpc::write_help(src));
  with_reader(f, 1, [](help::Reader& r, help::ViewerState& st) {
    ASSERT_EQ(r.load_topic(), 0);
    EXPECT_EQ(st.line_offset[1], 1);
    EXPECT_EQ(st.line_offset[2], -3) << "line 2 compressed, 2 bytes after line 1";
    EXPECT_EQ(st.line_offset[3], 6) << "3 stored bytes FD 14 78";
    EXPECT_EQ(st.line_offset[4], 6);
    EXPECT_EQ(st.line_offset[5], 0);
    EXPECT_EQ(st.line_offset[256], 0);
    EXPECT_EQ(r.read_help_line(2), std::string(20, 'x'));
    EXPECT_EQ(r.read_help_line(3), "");
    // Line numbers 0 and 256 fall outside the table and read as empty.
    EXPECT_EQ(r.read_help_line(0), "");
    EXPECT_EQ(r.read_help_line(256), "");
  });
}

struct TopicCase {
  const char* name;
  std::function<void(std::string&)> edit;  // of the two-topic file; topic 2 is loaded
  int status;
  std::function<void(help::Reader&, help::ViewerState&)> check;
};

// Each case damages topic 2 of the two-topic file and loads it after opening at topic 1. Offsets
// count from topic 2's header: byte 2 is the width, 3 the height, 4-5 the frame, 10 the line count
// and 13 the layering flag. Link records follow at 18, 16 bytes for the two links, and then the
// line table.
TEST(LoadTopic, HostileTopics) {
  const TopicCase cases[] = {
      {"layering flag 2", [](std::string& b) { b[topic_at(b, 2) + 13] = 2; }, help::kBadTopicHeader, nullptr},
      {"window off the right edge", [](std::string& b) { b[topic_at(b, 2) + 2] = char(90); },
       help::kBadTopicHeader, nullptr},
      {"window below the last row", [](std::string& b) { b[topic_at(b, 2) + 3] = char(30); },
       help::kBadTopicHeader, nullptr},
      {"shadow off the screen",
       [](std::string& b) {
         const size_t at = topic_at(b, 2);
         b[at + 2] = char(77);  // frame to column 80
         // A frame of -1 adds a shadow, which needs columns beyond the screen's last.
         put16(b, at + 4, -1);
       },
       help::kBadTopicHeader, nullptr},
      {"zero width", [](std::string& b) { b[topic_at(b, 2) + 2] = 0; }, help::kBadTopicHeader, nullptr},
      {"topic position past the end", [](std::string& b) { put32(b, get32(b, 58) + 10, 1u << 20); },
       help::kFileTooShort, nullptr},
      {"negative topic position", [](std::string& b) { put32(b, get32(b, 58) + 10, 0x80000000u); },
       help::kFileTooShort, nullptr},
      {"topic index past the end", [](std::string& b) { put32(b, 58, 1u << 24); }, help::kFileTooShort, nullptr},
      {"links cut off", [](std::string& b) { b.resize(topic_at(b, 2) + 22); }, help::kFileTooShort, nullptr},
      {"line table cut off", [](std::string& b) { b.resize(topic_at(b, 2) + 18 + 16 + 3); }, help::kFileTooShort,
       nullptr},
      {"lines cut off read as what is there",
       [](std::string& b) { b.resize(b.size() - 3); }, 0,
       [](help::Reader& r, help::ViewerState&) {
         EXPECT_EQ(r.read_help_line(7), "t2 line 7");
         EXPECT_EQ(r.read_help_line(8), "t2 lin");
       }},
      {"255 lines of 255 bytes claimed",
       [](std::string& b) {
         const size_t at = topic_at(b, 2);
         b.resize(at + 18 + 16);
         b[at + 10] = char(255);
         for (int i = 0; i < 255; ++i) b += std::string("\xFF\x00", 2);
         b += std::string(20 * 255, 'q');
       },
       0,
       [](help::Reader& r, help::ViewerState& st) {
         EXPECT_EQ(st.line_offset[256], 255 * 255 + 1);
         EXPECT_EQ(r.read_help_line(20), std::string(255, 'q'));
         EXPECT_EQ(r.read_help_line(255), "");
       }},
      {"compressed line decoding past 154 bytes",
       [](std::string& b) {
         const size_t at = topic_at(b, 2);
         b.resize(at + 18 + 16);
         // The topic gets one line whose stored bytes expand to more than 154 characters; the
         // decoded line is cut at 154.
         b[at + 10] = 1;
         b += std::string("\x06\x01", 2);
         b += std::string("\xFF\xC8\xFD\xC8z", 5);
         b += std::string(1, char(0xFF));
       },
       0,
       [](help::Reader& r, help::ViewerState&) {
         const std::string line = r.read_help_line(1);
         EXPECT_EQ(line.size(), 154u);
         EXPECT_EQ(line, std::string(154, ' '));
       }},
      {"jump entry past the table and the file",
       [](std::string& b) { put16(b, topic_at(b, 2) + 18 + 4, 30000); }, 0,
       [](help::Reader& r, help::ViewerState& st) {
         EXPECT_EQ(r.read_jump(st.link[1].jump), 0);
         EXPECT_EQ(r.read_jump(0), 0);
         EXPECT_EQ(r.read_jump(-5), 0);
         EXPECT_EQ(st.status, 0);
       }},
  };
  for (const TopicCase& c : cases) {
    SCOPED_TRACE(c.name);
    HelpFixture f;
    std::string b = helpc::write_help(two_topics());
    c.edit(b);
    f.write("QUILLM.HLP", b);
    with_reader(f, 1, [&](help::Reader& r, help::ViewerState& st) {
      // Set after the open, which checked only starting topic 1.
      st.topic = 2;
      EXPECT_EQ(r.load_topic(), c.status);
      if (c.check) c.check(r, st);
    });
  }
}

// Topic numbers 0, 3, -7 and 32767 lie outside 1..2, and each load succeeds by switching to topic
// 1.
TEST(LoadTopic, TopicOutOfRangeLoadsTopicOne) {
  HelpFixture f;
  f.write("QUILLM.HLP", helpc::write_help(two_topics()));
  with_reader(f, 1, [](help::Reader& r, help::ViewerState& st) {
    for (int t : {0, 3, -7, 32767}) {
      st.topic = t;
      EXPECT_EQ(r.load_topic(), 0);
      EXPECT_EQ(st.topic, 1);
      EXPECT_EQ(r.read_help_line(1), "t1 line 1");
    }
  });
}

// A topic with no lines loads, and every line number reads as empty.
TEST(LoadTopic, TopicWithNoLinesReadsEmpty) {
  helpc::HelpSource src;
  src.topics.push_back(topic(1, 0));
  HelpFixture f;
  f.write("QUILLM.HLP", helpc::write_help(src));
  with_reader(f, 1, [](help::Reader& r, help::ViewerState& st) {
    ASSERT_EQ(r.load_topic(), 0);
    EXPECT_EQ(st.t.lines, 0);
    for (int i : {0, 1, 2, 255}) EXPECT_EQ(r.read_help_line(i), "");
  });
}

}  // namespace
