#pragma once
// A plain model of line compression, colour codes and document generation,
// written step by step from the format rules with whole strings and in-place
// edits, to compare the streaming implementation against.
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

using Bytes = std::vector<uint8_t>;

Bytes to_bytes(const std::string& s);

struct Stored {
  Bytes bytes;
  bool compressed = false;
};
Stored compress(const Bytes& line);
Bytes convert_colour_codes(Bytes line);

struct Document {
  Bytes bytes;  // everything after the stub
  int page_count = 0;
  std::vector<int> page_starts;  // page number of every page begun, dropped ones too
};

// record: the settings file image (at least 318 bytes); MaxLines, LeftMargin
// and FormFeedBreaks are taken from it. MaxLines must lie in 1..80.
Document build_document(const Bytes& record, const Bytes& text, uint32_t stub_length);

}  // namespace reference
