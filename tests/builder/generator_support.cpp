/*
 * Implements the shared helpers: settings for one test, a run of builder::generate_document into
 * memory that records each page number the callback reports, and a comparison of that run with the
 * reference model. compare_with_reference checks the size, then the bytes, then the page counts
 * and pages begun, then the record, and finally the layout read back. It returns the first problem
 * it finds as text.
 */
#include "generator_support.h"

#include <algorithm>

#include "builder/memory_io.h"
#include "reference_model.h"
#include "test_io.h"

namespace builder_test {

builder::Settings make_settings(int max_lines, int left_margin, bool form_feed_breaks) {
  builder::Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  s.set_document_name("Test document");
  s.set_exe_base_name("TEST.EXE");
  // Both values are narrowed to int16_t before they are stored.
  s.set_max_lines(static_cast<int16_t>(max_lines));
  s.set_left_margin(static_cast<int16_t>(left_margin));
  s.set_form_feed_breaks(form_feed_breaks);
  return s;
}

Run generate(const builder::Settings& settings, const std::string& text, uint32_t stub_length,
             int chunk) {
  Run run;
  // Generation writes to run.settings rather than the caller's copy, so the counts it leaves there
  // can be checked afterwards.
  run.settings = settings;
  builder::MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), text.size(), chunk);
  builder::MemorySink sink;
  run.result = builder::generate_document(run.settings, stub_length, source, sink,
                                          [&](int page) { run.pages_started.push_back(page); });
  run.doc = std::move(sink.bytes);
  return run;
}

std::string compare_with_reference(const builder::Settings& settings, const std::string& text,
                                   uint32_t stub_length, int chunk) {
  const Run run = generate(settings, text, stub_length, chunk);
  if (run.result.status != builder::GenerateStatus::ok) return "generation did not succeed";
  // The reference takes the first 388 bytes of the settings as they were before generation.
  const auto expected = reference::build_document(
      Bytes(settings.bytes, settings.bytes + 388), Bytes(text.begin(), text.end()), stub_length);
  if (run.doc.size() != expected.bytes.size()) {
    return "size " + std::to_string(run.doc.size()) + ", reference " +
           std::to_string(expected.bytes.size());
  }
  const auto diff = std::mismatch(run.doc.begin(), run.doc.end(), expected.bytes.begin());
  if (diff.first != run.doc.end()) {
    return "first difference at offset " + std::to_string(diff.first - run.doc.begin()) +
           " of " + std::to_string(run.doc.size());
  }
  if (run.result.page_count != expected.page_count) return "page count differs";
  if (run.pages_started != expected.page_starts) return "pages begun differ";
  // The last 318 bytes of the document must equal the start of the settings as generation left
  // them.
  if (!std::equal(run.settings.bytes, run.settings.bytes + 318, run.doc.end() - 318)) {
    return "settings left differ from the record written";
  }
  DocumentView view;
  // An empty result from read_document means the layout holds.
  return read_document(run.doc, stub_length, view);
}

}  // namespace builder_test
