#pragma once
// Settings written as readable text, one "Field = value" per line, for
// settings kept in version control and for scenario scripts. Fields carry
// their record names (DocumentName, MaxLines, FormFeedBreaks, ...); flags
// take on/off or the word itself; blank lines and lines starting with # are
// skipped. A text may be quoted ("...", with \" \\ and \xHH) to keep leading
// blanks or odd bytes. A text longer than its field is refused. Numbers may
// be decimal, 0x1E or 1Eh. DocumentName and CompanyName typed in UTF-8 are
// stored in code page 437 and written back as UTF-8. Beyond the form's fields: RecordMark, ExeBaseName,
// PageCount, IndexPosition, Reserved88 and Reserved242 (bytes), Reserved306,
// and Bookmark1..5 = "text", first, second.
#include <istream>
#include <string>
#include <vector>

#include "builder/settings.h"

namespace builder {

// Reads lines up to the end of the stream or up to a line "end" (when
// stop_at_end), applying each to settings. On a line it cannot use, returns
// false with error naming the line (counted from first_line).
// warnings: characters code page 437 lacks, stored as a substitute.
bool read_settings_text(std::istream& in, Settings& settings, std::string& error, int first_line = 1,
                        bool stop_at_end = false, int* lines_read = nullptr,
                        std::vector<std::string>* warnings = nullptr);

// Every field of settings as lines that read_settings_text, applied to the
// defaults with empty bookmarks, turns back into the same 388 bytes.
std::string write_settings_text(const Settings& settings);

}  // namespace builder
