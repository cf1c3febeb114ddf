#pragma once
// The viewer's key help, stored as page 0 of every document program.
#include <array>
#include <string_view>

namespace builder {

inline constexpr int kHelpPageLines = 16;

// The 16 lines in page order; line 15 (index 14) is empty.
const std::array<std::string_view, kHelpPageLines>& help_page_lines();

}  // namespace builder
