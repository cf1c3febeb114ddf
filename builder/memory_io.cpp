/*
 * Serves a fixed buffer in capped chunks and collects written bytes, counting write calls.
 */
#include "builder/memory_io.h"

#include <algorithm>
#include <cstring>

namespace builder {

int MemorySource::read(uint8_t* buf, int cap) {
  // Takes the smallest of what remains, cap (negative as 0) and chunk size.
  const size_t n = std::min({size_ - pos_, static_cast<size_t>(std::max(cap, 0)),
                             static_cast<size_t>(chunk_size_)});
  if (n > 0) std::memcpy(buf, data_ + pos_, n);
  pos_ += n;
  return static_cast<int>(n);
}

int MemorySink::write(const uint8_t* data, int n) {
  ++calls;
  if (n > 0) bytes.insert(bytes.end(), data, data + n);
  return n;
}

}  // namespace builder
