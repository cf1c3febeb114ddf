#pragma once
// Document programs made in memory for the viewer's tests.
#include <functional>
#include <string>

#include "builder/settings.h"

namespace viewer_test {

// The text's lines are joined with CR LF; the settings start from the
// defaults, with the document name "Doc", then adjust changes them.
std::string make_document(const std::string& text,
                          const std::function<void(builder::Settings&)>& adjust = nullptr);

// n numbered lines "line 1" ... "line n".
std::string numbered_lines(int n);

}  // namespace viewer_test
