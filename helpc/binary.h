#pragma once
// Reading a help file's bytes back into the model, for `qmhelpc --dump` and
// the compiler's round-trip checks. Every position is checked against the
// file before it is used.
#include <cstdint>
#include <string>

#include "helpc/model.h"

namespace helpc {

// On success data_start is where the help data begins (0, or the position
// a help trailer names). On failure returns false with the reason.
bool read_help_bytes(const std::string& bytes, HelpSource& out, uint32_t& data_start, std::string& error);

}  // namespace helpc
