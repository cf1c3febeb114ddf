#pragma once
// Byte sources and sinks over memory, for tests, fuzzing and tools.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/generator.h"
#include "builder/line_reader.h"

namespace builder {

// Serves bytes in chunks of at most chunk_size (to exercise chunk edges).
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size, int chunk_size = LineReader::kChunkSize)
      : data_(data), size_(size), chunk_size_(chunk_size < 1 ? 1 : chunk_size) {}
  int read(uint8_t* buf, int cap) override;
  size_t consumed() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  int chunk_size_;
  size_t pos_ = 0;
};

class MemorySink : public ByteSink {
 public:
  int write(const uint8_t* data, int n) override;
  std::vector<uint8_t> bytes;
  int calls = 0;
};

}  // namespace builder
