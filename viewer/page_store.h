#pragma once
// The document as the viewer scrolls through it: one stream of rows, the
// lines of every text page in order, with a page break row before each page
// after the first when page breaks are shown. Row numbers are found from
// the index's line counts alone, so the last page of a large document is
// reached without reading the pages before it; pages are read when shown
// and a few are kept.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace viewer {

struct RowRef {
  int page = 0;           // 1-based text page
  int line = -1;          // 0-based line of the page; -1: the break before it
  bool is_break() const { return line < 0; }
};

class PageStore {
 public:
  // Fills lines with the expanded lines of a page (0 = the help page).
  using Reader = std::function<bool(int page, std::vector<std::string>& lines, std::string& error)>;

  // line_counts: entries 0 (help page) to N, from the page index.
  PageStore(std::vector<int> line_counts, Reader reader, bool page_breaks);

  int page_count() const { return int(counts_.size()) - 1; }
  int line_count(int page) const { return counts_[size_t(page)]; }
  bool page_breaks() const { return breaks_; }
  int64_t rows() const { return starts_.back(); }

  RowRef row(int64_t r) const;
  // The row of a page's break (its first line when breaks are hidden or for page 1).
  int64_t page_row(int page) const { return starts_[size_t(page)]; }
  int64_t line_row(int page, int line) const;

  // A page's lines, or nullptr with the reason; the pointer holds until the
  // next call.
  const std::vector<std::string>* page(int page, std::string& error);
  // The line of a row; empty for a break row or an unreadable page.
  const std::string& line_at(int64_t r);
  // Why a line_at came back empty, once; empty when all went well.
  std::string take_error() { return std::exchange(error_, std::string()); }

 private:
  struct Cached {
    int page = -1;
    uint64_t used = 0;
    std::vector<std::string> lines;
  };
  static constexpr size_t kCachedPages = 8;

  std::vector<int> counts_;
  std::vector<int64_t> starts_;  // row of page p's block; starts_[N + 1] = rows
  Reader reader_;
  bool breaks_;
  std::vector<Cached> cache_;
  uint64_t clock_ = 0;
  std::string error_;
  std::string empty_;
};

}  // namespace viewer
