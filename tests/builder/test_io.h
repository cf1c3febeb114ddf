#pragma once
// Fault-injecting byte sources and sinks, and a reader of generated
// documents that checks their layout.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/generator.h"
#include "builder/line_reader.h"

namespace builder_test {

using Bytes = std::vector<uint8_t>;

// Serves `data` in chunks, then fails with `error` instead of reaching the end
// (error 0: ends normally).
class FaultySource : public builder::ByteSource {
 public:
  FaultySource(Bytes data, int error, int chunk = 4096)
      : data_(std::move(data)), error_(error), chunk_(chunk) {}
  int read(uint8_t* buf, int cap) override;
  int reads = 0;

 private:
  Bytes data_;
  int error_;
  int chunk_;
  size_t pos_ = 0;
};

// Takes `capacity` bytes, then writes short (disk full) or, with a nonzero
// error, fails with that error number.
class LimitedSink : public builder::ByteSink {
 public:
  LimitedSink(size_t capacity, int error) : capacity_(capacity), error_(error) {}
  int write(const uint8_t* data, int n) override;
  Bytes bytes;
  int calls = 0;

 private:
  size_t capacity_;
  int error_;
};

struct PageView {
  uint32_t position = 0;  // as stored in the index
  std::vector<int> words;
  std::vector<std::string> lines;  // expanded; FFh of compressed lines reads as a space
};

struct DocumentView {
  std::vector<PageView> pages;  // help page first
  int page_count = 0;
  uint32_t index_position = 0;
  int max_lines = 0;
};

// Reads a document (everything after a stub of stub_length bytes) through its
// record and index, checking that the blocks, index and record lie end to end.
// Returns an empty string when the layout holds, else what is wrong.
std::string read_document(const Bytes& doc, uint32_t stub_length, DocumentView& view);

}  // namespace builder_test
