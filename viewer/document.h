#pragma once
// Reading a document program: the pages, page index and settings record that
// follow the viewer stub. Every position and length is checked against the
// file before it is used, since the file may be truncated, stripped or not a
// document program at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

struct PageRef {
  uint32_t offset = 0;  // file offset of the page's first length word
  uint16_t lines = 0;
};

struct Document {
  uint32_t stub_length = 0;
  uint32_t index_offset = 0;
  int page_count = 0;            // text pages; the help page is page 0
  std::vector<PageRef> pages;    // 0..page_count
  std::string exe_base_name;
  std::string document_name;
  std::string company_name;
};

// Checks the record and the index. On failure returns false with a message
// saying what is wrong.
bool open_document(const uint8_t* data, size_t size, Document& doc, std::string& error);

// The lines of one page, expanded (stored colour codes still in them).
bool page_lines(const Document& doc, const uint8_t* data, size_t size, int page,
                std::vector<std::string>& lines, std::string& error);

// A line with its stored colour codes (00h and the two value bytes) removed.
std::string without_colour_codes(const std::string& line);

}  // namespace viewer
