// The document written out as text, ANSI and HTML, and texts told from
// other files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builder/settings.h"
#include "viewer/document.h"
#include "viewer/export.h"
#include "viewer/page_store.h"
#include "viewer/record.h"
#include "viewer/text_file.h"
#include "viewer_support.h"

namespace {

using viewer_test::make_document;

// A document in memory, exported.
struct Exported {
  std::string file;
  std::string out;
  std::string error;
  bool ok = false;
  // Builds the document, opens it and exports it through a PageStore that loads each page with
  // page_lines; options come from the file's last 318 bytes. The writer appends each chunk and
  // returns false once writes reach stop_after, so 1 stops after the first chunk and SIZE_MAX
  // never stops.
  Exported(const std::string& text, viewer::ExportFormat format,
           const std::function<void(builder::Settings&)>& adjust = nullptr, size_t stop_after = SIZE_MAX)
      : file(make_document(text, adjust)) {
    viewer::MemorySource src(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    viewer::Document doc;
    EXPECT_TRUE(viewer::open_document(src, doc, error)) << error;
    const uint8_t* record = reinterpret_cast<const uint8_t*>(file.data()) + file.size() - 318;
    std::vector<int> counts;
    for (const viewer::PageRef& p : doc.pages) counts.push_back(p.lines);
    viewer::PageStore store(counts, [&](int page, std::vector<std::string>& lines, std::string& e) {
      return viewer::page_lines(doc, src, page, lines, e);
    }, true);
    size_t writes = 0;
    ok = viewer::export_document(store, viewer::read_options(record), format, [&](const std::string& s) {
      out += s;
      return ++writes < stop_after;
    }, error);
  }
};

// Colour codes, characters HTML must escape, a tab, bytes B3h and 01h, and a form feed for a
// second page.
const char kColoured[] = "Plain ~E1bright~$$ & <tag>\r\n\tTab\xB3\x01\r\n\fSecond ~FCpage~$$\r\n";

TEST(Export, TextAndAnsi) {
  Exported text(kColoured, viewer::ExportFormat::text);
  ASSERT_TRUE(text.ok) << text.error;
  // Text output starts with the name and "Company" lines and heads each page with 60 dashes and
  // its number. It drops colour codes, keeps the tab, and writes B3h and 01h as UTF-8 for U+2502
  // and U+263A.
  EXPECT_EQ(text.out, "Doc\nCompany\n" + std::string(60, '-') + " page 1 of 2\nPlain bright & <tag>\n"
                      "\tTab\xE2\x94\x82\xE2\x98\xBA\n" + std::string(60, '-') + " page 2 of 2\nSecond page\n");

  Exported ansi(kColoured, viewer::ExportFormat::ansi);
  ASSERT_TRUE(ansi.ok) << ansi.error;
  // ANSI maps attribute 17h to 37;44 and foreground E to 93, expands the tab to 8 spaces, and
  // resets at each line end.
  EXPECT_NE(ansi.out.find("\x1b[37;44mPlain \x1b[93;44mbright\x1b[37;44m & <tag>\x1b[0m\n"), std::string::npos)
      << ansi.out;
  EXPECT_NE(ansi.out.find("\x1b[37;44m        Tab\xE2\x94\x82\xE2\x98\xBA\x1b[0m\n"), std::string::npos) << ansi.out;
  EXPECT_NE(ansi.out.find("\x1b[97;101mpage"), std::string::npos) << ansi.out;
}

TEST(Export, HtmlIsOnePageWithAnchorsAndThePalette) {
  // The name goes into the title escaped; each page's pre takes its base colour as f and b
  // classes, and each code opens a span.
  Exported html(kColoured, viewer::ExportFormat::html, [](builder::Settings& s) { s.set_document_name("A & B"); });
  ASSERT_TRUE(html.ok) << html.error;
  const std::string& h = html.out;
  EXPECT_EQ(h.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u) << h;
  for (const char* want : {
           "<meta charset=\"utf-8\">", "<title>A &amp; B</title>", "<a href=\"#page-1\">1</a>",
           "<a href=\"#page-2\">2</a>", "<section id=\"page-1\">", "<section id=\"page-2\">",
           "<pre class=\"f7 b1\">\nPlain <span class=\"fE b1\">bright</span> &amp; &lt;tag&gt;\n",
           "        Tab\xE2\x94\x82\xE2\x98\xBA\n", "<span class=\"fF bC\">page</span>",
           ".fE{color:#FFFF55}", ".b1{background-color:#0000AA}", ".bC{background-color:#FF5555}",
           "monospace", "</body>\n</html>\n"})
    EXPECT_NE(h.find(want), std::string::npos) << want << "\n" << h;
  EXPECT_EQ(h.find("<script"), std::string::npos);
  EXPECT_EQ(h.find("http"), std::string::npos) << "nothing loaded from elsewhere";
  // Every byte is UTF-8 text: no control characters but newlines.
  for (char c : h) EXPECT_TRUE(uint8_t(c) >= 0x20 || c == '\n') << int(c);
}

TEST(Export, StopsWhenTheWriterStops) {
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "line of a long document " + std::to_string(i) + "\r\n";
  // The writer refuses the first chunk, so export returns false and leaves no error, because a
  // writer's stop is not reported as an error.
  Exported cut(many, viewer::ExportFormat::html, nullptr, 1);
  EXPECT_FALSE(cut.ok);
  EXPECT_TRUE(cut.error.empty()) << cut.error;
  EXPECT_LT(cut.out.size(), 100000u);
}

TEST(TextFile, TextsAreToldFromOtherFiles) {
  struct Case {
    std::string in;
    bool text;
    std::string out;
  };
  // UTF-8 input becomes code page 437, with a byte order mark dropped and characters that have no
  // 437 form written as "?". Input that is not valid UTF-8 stays as 437 bytes. Bytes such as 01h
  // or a zero byte mark a file as not text, and it is left unchanged.
  const Case cases[] = {
      {"", true, ""},
      {"plain\r\n\f~E1DOS~$$\r\n", true, "plain\r\n\f~E1DOS~$$\r\n"},
      {"caf\x82 \xB3\r\n", true, "caf\x82 \xB3\r\n"},                   // code page 437 as DOS wrote it
      {"caf\xC3\xA9 \xE2\x94\x82\n", true, "caf\x82 \xB3\n"},           // UTF-8 from Linux
      {"\xEF\xBB\xBFstart \xE4\xB8\xAD\n", true, "start ?\n"},          // byte order mark dropped
      {"\xC0\xAF overlong\n", true, "\xC0\xAF overlong\n"},             // not UTF-8: kept
      {std::string("GIF89a\x01\x00", 8), false, std::string("GIF89a\x01\x00", 8)},
      {std::string("text\0more", 9), false, std::string("text\0more", 9)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.in.begin(), c.in.end());
    EXPECT_EQ(viewer::text_to_cp437(bytes), c.text) << c.in;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.out) << c.in;
  }
  std::vector<uint8_t> mixed = {'\n', 'a', '\r', '\n', 'b', '\n', '\n', '\r'};
  // Lone LFs gain a CR, CRLF pairs stay as they are, and a final lone CR is kept.
  viewer::to_dos_line_ends(mixed);
  EXPECT_EQ(std::string(mixed.begin(), mixed.end()), "\r\na\r\nb\r\n\r\n\r");
}

}  // namespace
