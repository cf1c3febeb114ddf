#pragma once
// The whole document written out for use elsewhere, page by page as it is
// read, so that a large document never has to be held at once:
//   text  plain UTF-8, the colour codes left out (what a pipe gets);
//   ansi  the same with SGR colour sequences, for a terminal or `less -R`;
//   html  one self-contained HTML5 page: a list of pages at the top, an
//         anchor per page ("page-N"), the PC palette (bright backgrounds
//         too), code page 437 as Unicode, a monospace font, no script.
#include <functional>
#include <string>

#include "viewer/page_store.h"
#include "viewer/record.h"

namespace viewer {

enum class ExportFormat { text, ansi, html };

// Takes each piece of output in order; false stops the export (the reason
// is the writer's to give).
using ExportWriter = std::function<bool(const std::string&)>;

// false: a page could not be read (error says why) or the writer stopped
// (error empty).
bool export_document(PageStore& store, const Options& options, ExportFormat format, const ExportWriter& write,
                     std::string& error);

// The PC palette colour of an attribute nibble, as "#RRGGBB".
const char* pc_colour(int nibble);

}  // namespace viewer
