#pragma once
// A help model written as help source: what `qmhelpc --dump` prints.
#include <string>

#include "helpc/model.h"

namespace helpc {

// Source text that parse_source reads back to the same model. Links are
// written inside their lines where they fit there in file order; otherwise
// every link of the topic is written as a link statement.
std::string format_source(const HelpSource& src);

}  // namespace helpc
