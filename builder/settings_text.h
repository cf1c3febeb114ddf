#pragma once
// Settings written as readable text, one "Field = value" per line, for
// settings kept in version control and for scenario scripts. Fields carry
// their record names (DocumentName, MaxLines, FormFeedBreaks, ...); flags
// take on/off; blank lines and lines starting with # are skipped.
#include <istream>
#include <string>

#include "builder/settings.h"

namespace builder {

// Reads lines up to the end of the stream or up to a line "end" (when
// stop_at_end), applying each to settings. On a line it cannot use, returns
// false with error naming the line (counted from first_line).
bool read_settings_text(std::istream& in, Settings& settings, std::string& error, int first_line = 1,
                        bool stop_at_end = false, int* lines_read = nullptr);

}  // namespace builder
