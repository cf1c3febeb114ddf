#pragma once
// Shared set-up for the generation tests: settings, one generation run into
// memory, and the comparison with the reference model.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/generator.h"
#include "builder/settings.h"

namespace builder_test {

using Bytes = std::vector<uint8_t>;

builder::Settings make_settings(int max_lines, int left_margin, bool form_feed_breaks);

struct Run {
  builder::GenerateResult result;
  Bytes doc;  // what the sink received
  std::vector<int> pages_started;
  builder::Settings settings;  // as generation left it
};

Run generate(const builder::Settings& settings, const std::string& text, uint32_t stub_length,
             int chunk = 4096);

// Empty when generation and the reference model agree byte for byte (and on
// the pages begun) and the document's layout holds; else the first difference.
std::string compare_with_reference(const builder::Settings& settings, const std::string& text,
                                   uint32_t stub_length, int chunk);

}  // namespace builder_test
