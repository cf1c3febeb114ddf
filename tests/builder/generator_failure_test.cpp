/*
 * Checks how document generation stops when the output sink fails, when the text source fails, and
 * when the text needs more pages than allowed. Each failure run is compared with a complete run
 * that uses the same settings. The bytes taken must be an exact prefix of the complete document,
 * cut at the point the case names. block_starts turns the page and index positions read back from
 * a complete document into offsets into the sink's bytes, so cut points can be named by block
 * rather than by raw byte count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/generator.h"
#include "builder/memory_io.h"
#include "generator_support.h"
#include "test_io.h"

namespace {

using builder::GenerateStatus;
using builder_test::Bytes;
using builder_test::DocumentView;
using builder_test::FaultySource;
using builder_test::generate;
using builder_test::LimitedSink;
using builder_test::make_settings;
using builder_test::read_document;

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// Offsets (after the stub) at which each page block and the index start in
// the complete document.
std::vector<size_t> block_starts(const Bytes& doc, uint32_t stub) {
  DocumentView view;
  EXPECT_EQ(read_document(doc, stub, view), "");
  std::vector<size_t> starts;
  // Positions are 1-based and count the stub, so with stub 100 a block at position 101 starts at
  // offset 0 of the sink's bytes.
  for (const auto& page : view.pages) starts.push_back(page.position - 1 - stub);
  // The index start closes the list, so the entry after any block is where that block ends.
  starts.push_back(view.index_position - 1 - stub);
  return starts;
}

TEST(GenerateFailures, SinkFailureStopsAfterThePage) {
  const std::string text = numbered_lines(14 * 3);  // three full pages
  const auto settings = make_settings(14, 0, true);
  const auto whole = generate(settings, text, 100);
  const auto starts = block_starts(whole.doc, 100);  // help, 1, 2, 3, index

  struct Case {
    const char* name;
    size_t capacity;
    int error;
    GenerateStatus status;
    std::vector<int> pages_started;
    size_t bytes_taken;
    int calls;  // help page, text pages, index, record: one call each
  };
  // Each capacity lets the sink accept a few bytes into the named block, and a nonzero error turns
  // the short write into write_failed. The page lists hold the numbers the callback reported, so
  // the index case expects 4 even though the text fills only three pages.
  const Case cases[] = {
      {"disk full in page 2", starts[2] + 5, 0, GenerateStatus::short_write, {1, 2}, starts[2] + 5, 3},
      {"write error in page 2", starts[2] + 5, 29, GenerateStatus::write_failed, {1, 2},
       starts[2] + 5, 3},
      {"disk full in the help page", 10, 0, GenerateStatus::short_write, {}, 10, 1},
      {"disk full in the index", starts[4] + 3, 0, GenerateStatus::short_write, {1, 2, 3, 4},
       starts[4] + 3, 5},
      {"disk full in the record", whole.doc.size() - 1, 0, GenerateStatus::short_write,
       {1, 2, 3, 4}, whole.doc.size() - 1, 6},
  };
  for (const auto& c : cases) {
    auto s = settings;
    builder::MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The sink accepts up to c.capacity bytes and then fails, reporting c.error.
    LimitedSink sink(c.capacity, c.error);
    std::vector<int> pages;
    const auto result = builder::generate_document(s, 100, source, sink,
                                                   [&](int p) { pages.push_back(p); });
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_EQ(pages, c.pages_started) << c.name;
    EXPECT_EQ(sink.bytes.size(), c.bytes_taken) << c.name;
    // Whatever was taken must match the complete document byte for byte up to the cut.
    EXPECT_EQ(sink.bytes, Bytes(whole.doc.begin(), whole.doc.begin() + static_cast<long>(c.bytes_taken)))
        << c.name;
    EXPECT_EQ(sink.calls, c.calls) << c.name << ": nothing is written after the failing call";
  }
}

TEST(GenerateFailures, ReadFailureFinishesThePageThenStops) {
  const auto settings = make_settings(14, 0, true);
  struct Case {
    const char* name;
    std::string before_failure;
    int pages;            // pages written
    std::string through;  // text whose document shares the pages written
  };
  const Case cases[] = {
      {"first read fails", "", 0, ""},
      {"in page 1, mid-line", "a\r\nb\r\nc", 1, "a\r\nb\r\nc"},
      {"in page 2", numbered_lines(20), 2, numbered_lines(20)},
      {"at a page end", numbered_lines(14), 1, numbered_lines(14)},
      {"after a form feed", "a\fb", 1, "a"},
  };
  for (const auto& c : cases) {
    auto s = settings;
    // The source yields c.before_failure and then fails with error 5.
    FaultySource source(Bytes(c.before_failure.begin(), c.before_failure.end()), 5, 4096);
    builder::MemorySink sink;
    const auto result = builder::generate_document(s, 0, source, sink);
    EXPECT_EQ(result.status, GenerateStatus::read_failed) << c.name;
    EXPECT_EQ(result.error, 5) << c.name;
    EXPECT_EQ(result.page_count, c.pages) << c.name;

    const auto complete = generate(settings, c.through, 0);
    const auto starts = block_starts(complete.doc, 0);
    // starts[pages + 1] is the start of the block after the last page written. For zero pages that
    // is the index, so only the help page is expected.
    const size_t end = starts[static_cast<size_t>(c.pages) + 1];
    EXPECT_EQ(sink.bytes, Bytes(complete.doc.begin(), complete.doc.begin() + static_cast<long>(end)))
        << c.name << ": the pages read so far, and nothing after them";
  }
}

// Each "p\f\r\n" makes one page holding the single line p, which the PageLimit cases rely on for
// their page counts.
std::string pages_of_one_line(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "p\f\r\n";
  return s;
}

TEST(GenerateFailures, PageLimit) {
  struct Case {
    const char* name;
    std::string text;
    GenerateStatus status;
    int pages;
  };
  // Trailing blank lines and an empty form-feed page add no page, so the second case still has
  // 4096 pages. The text "last" would need page 4097 and is refused.
  const Case cases[] = {
      {"4096 pages", pages_of_one_line(4096), GenerateStatus::ok, 4096},
      {"4096 pages and blank lines", pages_of_one_line(4096) + "\r\n  \r\n\f\r\n",
       GenerateStatus::ok, 4096},
      {"4097 pages", pages_of_one_line(4096) + "last", GenerateStatus::too_many_pages, 4096},
  };
  for (const auto& c : cases) {
    const auto run = generate(make_settings(64, 0, true), c.text, 50);
    EXPECT_EQ(run.result.status, c.status) << c.name;
    EXPECT_EQ(run.result.page_count, c.pages) << c.name;
    // In these expectations the help page takes 635 bytes and each one-line page takes 3.
    const size_t pages_size = 635 + static_cast<size_t>(c.pages) * (2 + 1);
    if (c.status == GenerateStatus::ok) {
      DocumentView view;
      EXPECT_EQ(read_document(run.doc, 50, view), "") << c.name;
      EXPECT_EQ(view.page_count, c.pages) << c.name;
      // A complete document adds 6 bytes per index entry, with one more entry than there are
      // pages, and then the 318-byte record.
      EXPECT_EQ(run.doc.size(), pages_size + 6 * (static_cast<size_t>(c.pages) + 1) + 318) << c.name;
    } else {
      EXPECT_EQ(run.doc.size(), pages_size) << c.name << ": no index beyond 4097 entries";
    }
  }
}

}  // namespace
