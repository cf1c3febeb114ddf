#include "viewer/search.h"

#include "viewer/line_view.h"

namespace viewer {

Match find_next(PageStore& store, const std::string& needle, bool match_case, int64_t row,
                int column, std::string& error) {
  Match m;
  const int64_t rows = store.rows();
  if (needle.empty() || rows == 0) return m;
  if (row < 0 || row >= rows) row = 0, column = 0;
  // rows + 1 steps: the starting row is looked at again, before the column
  // the search began in, once it has gone round.
  for (int64_t step = 0; step <= rows; ++step) {
    const int64_t r = (row + step) % rows;
    RowRef ref = store.row(r);
    if (ref.is_break()) continue;
    const std::vector<std::string>* lines = store.page(ref.page, error);
    if (lines == nullptr) return m;
    const std::string text = visible_text((*lines)[size_t(ref.line)]);
    const int from = step == 0 ? column : 0;
    int at = find_text(text, needle, match_case, from);
    if (at >= 0 && step == rows && at >= column) at = -1;  // already passed
    if (at >= 0) {
      m.row = r;
      m.column = at;
      m.length = int(needle.size());
      m.wrapped = row + step >= rows;
      return m;
    }
  }
  return m;
}

Match find_previous(PageStore& store, const std::string& needle, bool match_case, int64_t row,
                    int column, std::string& error) {
  Match m;
  const int64_t rows = store.rows();
  if (needle.empty() || rows == 0) return m;
  if (row < 0 || row >= rows) row = rows - 1, column = 1 << 20;
  for (int64_t step = 0; step <= rows; ++step) {
    const int64_t r = ((row - step) % rows + rows) % rows;
    RowRef ref = store.row(r);
    if (ref.is_break()) continue;
    const std::vector<std::string>* lines = store.page(ref.page, error);
    if (lines == nullptr) return m;
    const std::string text = visible_text((*lines)[size_t(ref.line)]);
    // The last place that starts before the limit: the column on the first
    // row, past it on the row seen again after going round, anywhere between.
    int at = -1;
    for (int from = find_text(text, needle, match_case, 0); from >= 0;
         from = find_text(text, needle, match_case, from + 1)) {
      if (step == 0 && from >= column) break;
      if (step == rows && from < column) continue;
      at = from;
    }
    if (at >= 0) {
      m.row = r;
      m.column = at;
      m.length = int(needle.size());
      m.wrapped = row - step < 0;
      return m;
    }
  }
  return m;
}

}  // namespace viewer
