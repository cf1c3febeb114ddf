// Reading document programs back, and refusing damaged or foreign files.
#include "viewer/document.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builder/generator.h"
#include "builder/memory_io.h"
#include "builder/settings.h"

namespace {

const std::string kStub = "STUBSTUB";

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
  return viewer::open_document(reinterpret_cast<const uint8_t*>(file.data()), file.size(), doc, error);
}

TEST(Document, PagesReadBackExpandedWithColourCodesRemovable) {
  std::string file = make_document("~E1Title~$$\r\n\r\n     five spaces\r\n\fpage ~~two\r\n");
  viewer::Document doc;
  std::string error;
  ASSERT_TRUE(open(file, doc, error)) << error;
  EXPECT_EQ(doc.stub_length, kStub.size());
  EXPECT_EQ(doc.page_count, 2);
  EXPECT_EQ(doc.document_name, "Doc");
  std::vector<std::string> lines;
  ASSERT_TRUE(viewer::page_lines(doc, reinterpret_cast<const uint8_t*>(file.data()), file.size(), 1, lines, error));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string("\0\x0E\x01Title\0\x20\x20", 11));
  EXPECT_EQ(viewer::without_colour_codes(lines[0]), "Title");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "     five spaces");
  ASSERT_TRUE(viewer::page_lines(doc, reinterpret_cast<const uint8_t*>(file.data()), file.size(), 2, lines, error));
  EXPECT_EQ(lines, std::vector<std::string>{"page ~two"});
  ASSERT_TRUE(viewer::page_lines(doc, reinterpret_cast<const uint8_t*>(file.data()), file.size(), 0, lines, error));
  EXPECT_EQ(lines.size(), 16u) << "the help page";
}

// Every damaged file is refused with a message, never read past its end.
TEST(Document, DamagedAndForeignFilesAreRefused) {
  const std::string good = make_document("one\r\ntwo\r\n\fthree\r\n");
  const size_t record = good.size() - builder::layout::kRecordSize;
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
  const uint32_t index = uint32_t(good.size() - builder::layout::kRecordSize - 6 * 3);
  const std::vector<Case> cases = {
      {"empty file", [] { return std::string(); }},
      {"a shell script", [] { return std::string("#!/bin/sh\necho hi\n"); }},
      {"truncated by one byte", [&] { return good.substr(0, good.size() - 1); }},
      {"stub only", [] { return kStub; }},
      {"record mark wrong", [&] { return poke16(record + builder::layout::kRecordMark, 0x1234); }},
      {"page count too large", [&] { return poke16(record + builder::layout::kPageCount, 9); }},
      {"page count negative", [&] { return poke16(record + builder::layout::kPageCount, 0xFFFF); }},
      {"index position off", [&] { return poke16(record + builder::layout::kIndexPosition, uint16_t(index + 2)); }},
      {"index entry beyond the pages", [&] { return poke16(index + 6, 0xFFF0); }},
      {"index entry with no lines", [&] { return poke16(index + 6 + 4, 0); }},
      {"index entries out of order", [&] { return poke16(index + 12, uint16_t(kStub.size() + 1)); }},
  };
  for (const Case& c : cases) {
    std::string f = c.make();
    viewer::Document doc;
    std::string error;
    EXPECT_FALSE(open(f, doc, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A length word that runs past the pages is caught when the page is read.
  std::string f = good;
  viewer::Document doc;
  std::string error;
  ASSERT_TRUE(open(f, doc, error));
  size_t first_word = doc.pages[1].offset;
  f[first_word] = char(0xFA);  // +250: more bytes than are left before the index
  f[first_word + 1] = 0;
  std::vector<std::string> lines;
  EXPECT_FALSE(viewer::page_lines(doc, reinterpret_cast<const uint8_t*>(f.data()), f.size(), 1, lines, error));
  EXPECT_NE(error.find("runs past"), std::string::npos) << error;
}

}  // namespace
