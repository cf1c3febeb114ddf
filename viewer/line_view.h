#pragma once
// A stored line as the reader sees it: the characters left once the stored
// colour codes are taken out, each with the attribute it is shown in, and
// the search through that visible text.
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

// Tab stops every 8 columns, as the text's editor showed them.
inline constexpr int kTabWidth = 8;

struct VisibleLine {
  std::string text;            // one character per screen column
  std::vector<uint8_t> attrs;  // text.size() attributes
};

// Every line starts in the base attribute; a code's value 0-15 sets its
// half, 20h returns that half to the base, anything else leaves it.
VisibleLine visible_line(const std::string& stored, uint8_t base);

// Only the visible text: never the bytes of a colour code.
std::string visible_text(const std::string& stored);

// The first place at or after from where needle stands in text; -1 when
// none. Without match_case, letters A-Z match a-z.
int find_text(const std::string& text, const std::string& needle, bool match_case, int from = 0);

}  // namespace viewer
