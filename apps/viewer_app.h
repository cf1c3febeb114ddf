#pragma once
// The interactive viewer on this terminal: a simulated PC running QMVUE on
// the document, drawn and driven by the terminal host.
#include <string>

#include "apps/document_file.h"

namespace apps {

// tail: the DOS command tail (/NOMENU, /PAGE:n). Returns the exit code.
int run_viewer(DocumentFile& file, const std::string& tail);

}  // namespace apps
