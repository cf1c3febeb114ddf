#pragma once
// The text the viewer prints: pages first to last, one line each, a form
// feed after every page. Plain text leaves the colour codes out; with
// colours every change of attribute becomes an ANSI colour sequence, which
// colour printers' filters and `less -R` understand.
#include <cstdint>
#include <string>

#include "viewer/page_store.h"

namespace viewer {

bool print_text(PageStore& store, int first, int last, bool colours, uint8_t base,
                std::string& out, std::string& error);

// "", "7" or "3-9" within 1..page_count; false for anything else.
bool parse_page_range(const std::string& text, int page_count, int& first, int& last);

}  // namespace viewer
