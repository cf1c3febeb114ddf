// Reading document programs back, and refusing damaged or foreign files.
#include "viewer/document.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builder/generator.h"
#include "builder/memory_io.h"
#include "builder/settings.h"

namespace {

// Eight bytes placed before the generated data; opening must report this length as stub_length.
const std::string kStub = "STUBSTUB";

// The generator is given the stub's length and its output is appended to the stub, so offsets
// written into the data count from the file's first byte, as the poking cases below rely on.
std::string make_document(const std::string& text) {
  builder::Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  s.set_document_name("Doc");
  builder::MemorySource src(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  builder::MemorySink sink;
  builder::generate_document(s, uint32_t(kStub.size()), src, sink);
  return kStub + std::string(sink.bytes.begin(), sink.bytes.end());
}

bool open(const std::string& file, viewer::Document& doc, std::string& error) {
  viewer::MemorySource src(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  return viewer::open_document(src, doc, error);
}

bool lines_of(const std::string& file, const viewer::Document& doc, int page,
              std::vector<std::string>& lines, std::string& error) {
  viewer::MemorySource src(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  return viewer::page_lines(doc, src, page, lines, error);
}

TEST(Document, PagesReadBackExpandedWithColourCodesRemovable) {
  // A colour code becomes a zero byte followed by the two digits as values, with "$" becoming 20h,
  // so "~E1" reads 00h 0Eh 01h. "~~" reads as one "~", a form feed starts page 2, and page 0 is a
  // 16-line help page.
  std::string file = make_document("~E1Title~$$\r\n\r\n     five spaces\r\n\fpage ~~two\r\n");
  viewer::Document doc;
  std::string error;
  ASSERT_TRUE(open(file, doc, error)) << error;
  EXPECT_EQ(doc.stub_length, kStub.size());
  EXPECT_EQ(doc.page_count, 2);
  EXPECT_EQ(doc.document_name, "Doc");
  std::vector<std::string> lines;
  ASSERT_TRUE(lines_of(file, doc, 1, lines, error));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string("\0\x0E\x01Title\0\x20\x20", 11));
  EXPECT_EQ(viewer::without_colour_codes(lines[0]), "Title");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "     five spaces");
  ASSERT_TRUE(lines_of(file, doc, 2, lines, error));
  EXPECT_EQ(lines, std::vector<std::string>{"page ~two"});
  ASSERT_TRUE(lines_of(file, doc, 0, lines, error));
  EXPECT_EQ(lines.size(), 16u) << "the help page";
}

// Every damaged file is refused with a message when it is opened, before
// anything is shown; never read past its end.
TEST(Document, DamagedAndForeignFilesAreRefused) {
  const std::string good = make_document("one\r\ntwo\r\n\fthree\r\n");
  // The record is the last kRecordSize bytes of the file.
  const size_t record = good.size() - builder::layout::kRecordSize;
  const size_t help_text = kStub.size() + 32;  // the help page's first line: 33 bytes, compressed
  struct Case {
    const char* what;
    std::function<std::string()> make;
  };
  auto poke16 = [&](size_t at, uint16_t v) {
    std::string f = good;
    f[at] = char(v & 0xFF);
    f[at + 1] = char(v >> 8);
    return f;
  };
  auto poke8 = [&](size_t at, uint8_t v) {
    std::string f = good;
    f[at] = char(v);
    return f;
  };
  // Three 6-byte entries, the help page and then pages 1 and 2, end right before the record. Each
  // starts with its page's offset and holds its line count at +4.
  const uint32_t index = uint32_t(good.size() - builder::layout::kRecordSize - 6 * 3);
  viewer::Document parsed;
  std::string error;
  ASSERT_TRUE(open(good, parsed, error)) << error;
  const size_t page1 = parsed.pages[1].offset;  // words +3 +3, then "one" "two"
  // Each case changes one field of a good file. They cover counts beyond the record's limits, an
  // index position two bytes off, offsets past the pages or out of order, line counts or length
  // words off by one, and lines over 136 bytes once read.
  const std::vector<Case> cases = {
      {"empty file", [] { return std::string(); }},
      {"a shell script", [] { return std::string("#!/bin/sh\necho hi\n"); }},
      {"truncated by one byte", [&] { return good.substr(0, good.size() - 1); }},
      {"stub only", [] { return kStub; }},
      {"page count too large", [&] { return poke16(record + builder::layout::kPageCount, 9); }},
      {"page count negative", [&] { return poke16(record + builder::layout::kPageCount, 0xFFFF); }},
      {"index position off", [&] { return poke16(record + builder::layout::kIndexPosition, uint16_t(index + 2)); }},
      {"index entry beyond the pages", [&] { return poke16(index + 6, 0xFFF0); }},
      {"index entry with no lines", [&] { return poke16(index + 6 + 4, 0); }},
      {"index entries out of order", [&] { return poke16(index + 12, uint16_t(kStub.size() + 1)); }},
      {"line count one short", [&] { return poke16(index + 6 + 4, 1); }},
      {"line count one over", [&] { return poke16(index + 6 + 4, 3); }},
      {"line count above the longest page", [&] { return poke16(index + 4, 17); }},
      {"length word one short", [&] { return poke16(page1, 2); }},
      {"length word one over", [&] { return poke16(page1 + 2, 4); }},
      {"length word runs past the pages", [&] { return poke16(page1, 250); }},
      {"plain length word above 136", [&] { return poke16(page1, 137); }},
      {"compressed line with its last item cut", [&] { return poke8(help_text + 32, 0xFC); }},
      {"compressed line decoding past 136 bytes", [&] { return poke16(help_text, 0xC8FF); }},
      {"longest page in the record too large", [&] { return poke16(record + builder::layout::kMaxLines, 17); }},
      {"longest page in the record zero", [&] { return poke16(record + builder::layout::kMaxLines, 0); }},
  };
  // open_document alone must refuse each case and leave a message.
  for (const Case& c : cases) {
    std::string f = c.make();
    viewer::Document doc;
    EXPECT_FALSE(open(f, doc, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// The record is found by its place: the mark that a settings file gave it
// does not matter.
TEST(Document, RecordFoundByPlaceWhateverItsMark) {
  std::string file = make_document("one\r\n");
  const size_t mark = file.size() - builder::layout::kRecordSize + builder::layout::kRecordMark;
  // The mark's two bytes become 1234h, little-endian.
  file[mark] = 0x34;
  file[mark + 1] = 0x12;
  viewer::Document doc;
  std::string error;
  ASSERT_TRUE(open(file, doc, error)) << error;
  std::vector<std::string> lines;
  ASSERT_TRUE(lines_of(file, doc, 1, lines, error)) << error;
  EXPECT_EQ(lines, std::vector<std::string>{"one"});
}

// A 100 GB file of zeros ending in tail, counting what is read of it.
class Sparse : public viewer::Source {
 public:
  explicit Sparse(std::string tail) : tail_(std::move(tail)) {}
  uint64_t size() const override { return kSize; }
  // Adds every requested count to read, then returns zeros except for the tail's bytes. Worked:
  // with a 3-byte tail, offset kSize-3 returns the tail's first byte.
  bool read_at(uint64_t offset, uint8_t* out, size_t n) override {
    read += n;
    for (size_t i = 0; i < n; ++i) {
      uint64_t at = offset + i, from = kSize - tail_.size();
      out[i] = at >= from ? uint8_t(tail_[at - from]) : 0;
    }
    return true;
  }
  static constexpr uint64_t kSize = 100ull << 30;
  size_t read = 0;

 private:
  std::string tail_;
};

// A huge file is read from its end, a little at a time: nothing is
// allocated or read by its size.
TEST(Document, HugeFileReadOnlyAtItsEnd) {
  // Zeros; and a real document's end with zeros before it.
  const std::string doc_tail = make_document("one\r\n").substr(kStub.size());
  for (const std::string& tail : {std::string(), doc_tail}) {
    Sparse src(tail);
    viewer::Document doc;
    std::string error;
    EXPECT_FALSE(viewer::open_document(src, doc, error));
    EXPECT_FALSE(error.empty());
    // At most one record's worth is read in total, whichever tail is used.
    EXPECT_LE(src.read, size_t(builder::layout::kRecordSize)) << error;
  }
}

}  // namespace
