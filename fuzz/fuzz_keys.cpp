// Key decoder: any bytes, split anywhere, with timeouts between some
// pieces. Besides crashes, checks that the keys do not depend on how the
// bytes were split, as long as no timeout fell inside a sequence.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the piece lengths; the rest is terminal input.
  uint32_t state = data[0] | data[1] << 8 | 1u;
  data += 2;
  size -= 2;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };

  host::KeyDecoder whole;
  std::vector<pc::KeyPress> expected;
  whole.feed(data, size, expected);
  whole.timeout(expected);
  if (whole.pending()) std::abort();

  host::KeyDecoder split;
  std::vector<pc::KeyPress> got;
  for (size_t i = 0; i < size;) {
    const size_t n = std::min<size_t>(next() % 9, size - i);
    split.feed(data + i, n, got);
    i += n;
  }
  split.timeout(got);
  if (got != expected) std::abort();

  // Timeouts anywhere: the keys may differ, but nothing may go wrong, and
  // a timeout always leaves the decoder idle.
  host::KeyDecoder timed;
  std::vector<pc::KeyPress> keys;
  for (size_t i = 0; i < size;) {
    const size_t n = std::min<size_t>(1 + next() % 9, size - i);
    timed.feed(data + i, n, keys);
    i += n;
    if (next() % 4 == 0) {
      timed.timeout(keys);
      if (timed.pending()) std::abort();
    }
  }
  for (const pc::KeyPress& k : keys)
    if (k.scan == 0 && k.ch == 0) std::abort();
  return 0;
}
