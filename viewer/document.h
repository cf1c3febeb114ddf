#pragma once
// Reading a document program: the pages, page index and settings record that
// follow the viewer stub. The record is found by its place (the file's last
// 318 bytes) and the index through it; both are read from the end, and the
// pages only as needed, so the file's size never decides what is allocated.
// The whole document is checked when it is opened: the file may be
// truncated, damaged or not a document program at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

// Random access to the bytes of a document program.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly n bytes at offset; false when that cannot be done.
  virtual bool read_at(uint64_t offset, uint8_t* out, size_t n) = 0;
};

// A document program held in memory (tests, fuzzing).
class MemorySource : public Source {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, uint8_t* out, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// The most lines a page of a document program holds.
inline constexpr int kMaxPageLines = 80;

struct PageRef {
  uint32_t offset = 0;  // file offset of the page's first length word
  uint32_t bytes = 0;   // length words and line texts
  uint16_t lines = 0;
};

struct Document {
  uint32_t stub_length = 0;
  uint32_t index_offset = 0;
  int page_count = 0;            // text pages; the help page is page 0
  int max_lines = 0;             // the longest page's line count
  std::vector<PageRef> pages;    // 0..page_count
  std::string exe_base_name;
  std::string document_name;
  std::string company_name;
};

// Reads the record and the index and checks every page: its length words
// must account for exactly the bytes up to the next page, every line must
// decode within its own bytes, and every count must be in range. On failure
// returns false with a message saying what is wrong.
bool open_document(Source& src, Document& doc, std::string& error);

// The lines of one page, expanded (stored colour codes still in them).
bool page_lines(const Document& doc, Source& src, int page, std::vector<std::string>& lines,
                std::string& error);

// A line with its stored colour codes (00h and the two value bytes) removed.
std::string without_colour_codes(const std::string& line);

}  // namespace viewer
