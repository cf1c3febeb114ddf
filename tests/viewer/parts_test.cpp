// The viewer's pieces that need no screen: rows of the document, the
// visible text of a stored line, and page ranges for printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/line_view.h"
#include "viewer/page_store.h"
#include "viewer/print_text.h"

namespace {

viewer::PageStore store_of(std::vector<int> counts, bool breaks) {
  return viewer::PageStore(
      std::move(counts),
      [](int page, std::vector<std::string>& lines, std::string&) {
        lines.assign(size_t(page == 2 ? 1 : 3), "p" + std::to_string(page));
        return true;
      },
      breaks);
}

TEST(PageStore, RowsMapToPagesWithAndWithoutBreaks) {
  // Help page, then pages of 3, 1 and 3 lines.
  viewer::PageStore with = store_of({16, 3, 1, 3}, true);
  viewer::PageStore without = store_of({16, 3, 1, 3}, false);
  EXPECT_EQ(with.rows(), 9);
  EXPECT_EQ(without.rows(), 7);
  struct Case {
    int64_t row;
    int page, line;  // line -1: the break before the page
  };
  const Case with_breaks[] = {{0, 1, 0}, {2, 1, 2}, {3, 2, -1}, {4, 2, 0}, {5, 3, -1}, {8, 3, 2}, {9, 0, -1}, {-1, 0, -1}};
  for (const Case& c : with_breaks) {
    viewer::RowRef r = with.row(c.row);
    EXPECT_EQ(r.page, c.page) << c.row;
    EXPECT_EQ(r.line, c.line) << c.row;
  }
  const Case without_breaks[] = {{0, 1, 0}, {3, 2, 0}, {4, 3, 0}, {6, 3, 2}};
  for (const Case& c : without_breaks) {
    viewer::RowRef r = without.row(c.row);
    EXPECT_EQ(r.page, c.page) << c.row;
    EXPECT_EQ(r.line, c.line) << c.row;
  }
  EXPECT_EQ(with.page_row(3), 5);
  EXPECT_EQ(with.line_row(3, 1), 7);
  EXPECT_EQ(with.line_at(7), "p3");
  EXPECT_EQ(with.line_at(5), "") << "a break row";

  // A reader that gives another line count than the index is not believed.
  viewer::PageStore liar = store_of({16, 3, 2}, false);
  std::string error;
  EXPECT_EQ(liar.page(2, error), nullptr);
  EXPECT_EQ(liar.line_at(3), "");
  EXPECT_NE(liar.take_error(), "");
  EXPECT_EQ(liar.take_error(), "") << "said once";
}

TEST(LineView, VisibleTextLeavesCodesOutAndFindsAcrossThem) {
  struct Case {
    std::string stored;
    std::string visible;
  };
  const Case cases[] = {
      {std::string("ab\0\x0E\x01" "cd", 7), "abcd"},
      {std::string("ab\0", 3), "ab"},         // a code cut by the line end
      {std::string("ab\0\x01", 4), "ab"},
      {std::string("\0\0\0x", 4), "x"},       // colour 0 is a value, not a new code
      {"a\tb", "a       b"},
  };
  for (const Case& c : cases) EXPECT_EQ(viewer::visible_text(c.stored), c.visible) << c.visible;
  EXPECT_EQ(viewer::find_text("a WoRd", "word", false), 2);
  EXPECT_EQ(viewer::find_text("a WoRd", "word", true), -1);
  EXPECT_EQ(viewer::find_text("word word", "word", false, 1), 5);
  EXPECT_EQ(viewer::find_text("wor", "word", false), -1);
  EXPECT_EQ(viewer::find_text("x", "", false), -1);
  // Values that are no colour leave that half as it was.
  viewer::VisibleLine v = viewer::visible_line(std::string("a\0\x41\x02" "b\0\x20\x20" "c", 9), 0x17);
  EXPECT_EQ(v.text, "abc");
  EXPECT_EQ(v.attrs, (std::vector<uint8_t>{0x17, 0x27, 0x17}));
}

TEST(PrintText, PageRanges) {
  struct Case {
    const char* text;
    bool ok;
    int first, last;
  };
  const Case cases[] = {
      {"", true, 1, 9},   {" 3 ", true, 3, 3}, {"2-5", true, 2, 5}, {"2 - 9", true, 2, 9},
      {"0", false, 0, 0}, {"5-2", false, 0, 0}, {"10", false, 0, 0}, {"2-", false, 0, 0},
      {"a", false, 0, 0}, {"1-99999999999", false, 0, 0},
  };
  for (const Case& c : cases) {
    int first = 0, last = 0;
    EXPECT_EQ(viewer::parse_page_range(c.text, 9, first, last), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(first, c.first) << c.text;
    if (c.ok) EXPECT_EQ(last, c.last) << c.text;
  }
}

}  // namespace
