#pragma once
// Finding text in the document: in the visible text of each line (never in
// the bytes of a colour code), one line at a time, from a place onwards,
// going round to the start once when the end is reached.
#include <cstdint>
#include <string>

#include "viewer/page_store.h"

namespace viewer {

struct Match {
  int64_t row = -1;  // -1: not found
  int column = 0;    // 0-based screen column in the line's visible text
  int length = 0;
  bool wrapped = false;  // found only after going round past the end
  bool found() const { return row >= 0; }
};

// Searches from column `column` of row `row` on. A page that cannot be read
// stops the search with its reason in error.
Match find_next(PageStore& store, const std::string& needle, bool match_case, int64_t row,
                int column, std::string& error);

// Searches backwards from just before column `column` of row `row`, going
// round to the end once when the start is passed (wrapped then).
Match find_previous(PageStore& store, const std::string& needle, bool match_case, int64_t row,
                    int column, std::string& error);

}  // namespace viewer
