#pragma once
// Help source to help file bytes.
#include <cstdint>
#include <string>

#include "helpc/model.h"

namespace helpc {

// The help file for the source, its positions counted from base (the
// length of whatever the help data will follow). With a trailer, the 188
// bytes that tell a reader where the help data starts are added at the end.
// The source must have passed check_source.
std::string write_help(const HelpSource& src, uint32_t base = 0, bool trailer = false);

// How a line is stored: compressed where that is shorter and decodes back
// to exactly the line, otherwise as it is.
std::string stored_line(const std::string& line, bool& compressed);

// What is wrong with a topic for the file layout and the viewer, or ""
// when nothing is.
std::string check_topic(const HelpSource& src, size_t index);

}  // namespace helpc
