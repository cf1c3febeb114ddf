/*
 * Maps the single row stream onto pages using only the line counts, and fetches a page's lines
 * through the reader into a small cache that gives up the least recently used page.
 */
#include "viewer/page_store.h"

#include <algorithm>

namespace viewer {

PageStore::PageStore(std::vector<int> line_counts, Reader reader, bool page_breaks)
    : counts_(std::move(line_counts)), reader_(std::move(reader)), breaks_(page_breaks) {
  // An empty index still gets the help page's entry, which leaves no text pages and zero rows.
  if (counts_.empty()) counts_.push_back(0);
  starts_.assign(counts_.size() + 1, 0);
  int64_t r = 0;
  // Page 0 has no rows, and a negative count counts as none. With counts {5, 3, 4} and breaks
  // shown, page 1 starts at row 0, page 2's break is row 3, its lines are rows 4-7, and rows() is
  // 8.
  for (size_t p = 1; p < counts_.size(); ++p) {
    starts_[p] = r;
    if (breaks_ && p > 1) ++r;
    r += std::max(0, counts_[p]);
  }
  starts_[counts_.size()] = r;
  starts_[0] = 0;
}

RowRef PageStore::row(int64_t r) const {
  RowRef ref;
  if (page_count() == 0 || r < 0 || r >= rows()) return ref;
  // The last page whose block starts at or before r.
  auto it = std::upper_bound(starts_.begin() + 1, starts_.end() - 1, r);
  ref.page = int(it - starts_.begin()) - 1;
  int64_t offset = r - starts_[size_t(ref.page)];
  if (breaks_ && ref.page > 1) --offset;
  ref.line = int(offset);
  return ref;
}

int64_t PageStore::line_row(int page, int line) const {
  return starts_[size_t(page)] + (breaks_ && page > 1 ? 1 : 0) + line;
}

const std::vector<std::string>* PageStore::page(int page, std::string& error) {
  ++clock_;
  for (Cached& c : cache_) {
    if (c.page == page) {
      c.used = clock_;
      return &c.lines;
    }
  }
  Cached* slot = nullptr;
  if (cache_.size() < kCachedPages) {
    cache_.emplace_back();
    slot = &cache_.back();
  } else {
    slot = &*std::min_element(cache_.begin(), cache_.end(),
                              [](const Cached& a, const Cached& b) { return a.used < b.used; });
  }
  // The evicted page is forgotten first, so a failed read leaves a slot that matches no page.
  slot->page = -1;
  if (!reader_(page, slot->lines, error)) return nullptr;
  // The index promised this many lines; a reader that disagrees is not trusted.
  if (int(slot->lines.size()) != counts_[size_t(page)]) {
    error = "page " + std::to_string(page) + " does not hold the lines its index entry gives";
    return nullptr;
  }
  slot->page = page;
  slot->used = clock_;
  return &slot->lines;
}

const std::string& PageStore::line_at(int64_t r) {
  RowRef ref = row(r);
  if (ref.page == 0 || ref.is_break()) return empty_;
  // A read failure stays in error_ until take_error collects it.
  const std::vector<std::string>* lines = page(ref.page, error_);
  if (lines == nullptr) return empty_;
  return (*lines)[size_t(ref.line)];
}

}  // namespace viewer
