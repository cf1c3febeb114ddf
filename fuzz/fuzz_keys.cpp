// Key decoder: any bytes, split anywhere, with timeouts between some
// pieces. Besides crashes, checks that the keys do not depend on how the
// bytes were split, as long as no timeout fell inside a sequence; the same
// for what each key was typed as, which names every key handed out.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/key_decoder.h"

namespace {

// Key entries one by one, bytes alone joined (a paste comes in pieces).
std::vector<std::string> flatten(const std::vector<host::TypedKey>& typed, size_t keys) {
  std::vector<std::string> out;
  size_t key_entries = 0;
  bool joining = false;
  for (const host::TypedKey& t : typed) {
    const bool bytes = t.kind == host::TypedKey::kBytes;
    if (t.kind == host::TypedKey::kKey) ++key_entries;
    if (bytes && joining) out.back() += t.bytes;
    else out.push_back(char('0' + t.kind) + t.bytes);
    joining = bytes;
  }
  if (key_entries != keys) std::abort();
  return out;
}

}  // namespace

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

  host::KeyDecoder typed_whole;
  std::vector<pc::KeyPress> typed_keys;
  std::vector<host::TypedKey> typed;
  typed_whole.feed(data, size, typed_keys, &typed);
  typed_whole.timeout(typed_keys, &typed);
  host::KeyDecoder typed_split;
  std::vector<pc::KeyPress> split_keys;
  std::vector<host::TypedKey> split_typed;
  for (size_t i = 0; i < size;) {
    const size_t n = std::min<size_t>(next() % 9, size - i);
    typed_split.feed(data + i, n, split_keys, &split_typed);
    i += n;
  }
  typed_split.timeout(split_keys, &split_typed);
  if (split_keys != typed_keys) std::abort();
  if (flatten(typed, typed_keys.size()) != flatten(split_typed, split_keys.size())) std::abort();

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
