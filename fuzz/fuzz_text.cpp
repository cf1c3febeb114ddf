// Input text: any bytes through generation with two fixed valid settings
// (defaults; and form feeds off, margin 3, 14 lines, read a byte at a time)
// into memory, checking the document's layout. The same bytes are also
// decoded as a compressed line, and their start is compressed and expanded
// back. Read as UTF-8, they are looked through in pieces and converted to
// code page 437 in chunks of any size, always alike, and generated again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builder/compress.h"
#include "builder/generator.h"
#include "builder/memory_io.h"
#include "builder/settings.h"
#include "builder/text_encoding.h"

namespace {

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Walks the index: blocks end to end, every page 1 to the recorded longest
// lines long, ending in a stored line.
void check_layout(const builder::MemorySink& sink, uint32_t stub, int pages) {
  const auto& doc = sink.bytes;
  const uint8_t* record = doc.data() + doc.size() - 318;
  const size_t index = get32(record + 290) - 1 - stub;
  if (get16(record + 294) != pages) std::abort();
  if (index + 6 * (static_cast<size_t>(pages) + 1) + 318 != doc.size()) std::abort();
  size_t at = 0;
  for (int p = 0; p <= pages; ++p) {
    const uint8_t* entry = doc.data() + index + 6 * static_cast<size_t>(p);
    if (get32(entry) != stub + at + 1) std::abort();
    const int lines = get16(entry + 4);
    if (lines < 1 || lines > get16(record + 296)) std::abort();
    size_t text = at + 2 * static_cast<size_t>(lines);
    for (int i = 0; i < lines; ++i) {
      const int word = get16(doc.data() + at + 2 * static_cast<size_t>(i));
      if (word > builder::kMaxPlain || word < -builder::kMaxCompressed) std::abort();
      text += static_cast<size_t>(std::abs(word));
    }
    // Trailing blank lines are never stored.
    if (get16(doc.data() + at + 2 * static_cast<size_t>(lines - 1)) == 0) std::abort();
    at = text;
  }
  if (at != index) std::abort();
}

void generate(const uint8_t* data, size_t size, const builder::Settings& fixed, int chunk) {
  builder::Settings settings = fixed;
  builder::MemorySource source(data, size, chunk);
  builder::MemorySink sink;
  const uint32_t stub = 12345;
  const auto result = builder::generate_document(settings, stub, source, sink);
  if (result.status == builder::GenerateStatus::too_many_pages) return;
  if (result.status != builder::GenerateStatus::ok) std::abort();
  check_layout(sink, stub, result.page_count);
}

void expand_and_round_trip(const uint8_t* data, size_t size) {
  uint8_t out[builder::kMaxPlain + 1];
  const int n = builder::expand_line(data, static_cast<int>(std::min<size_t>(size, 4096)), out,
                                     builder::kMaxPlain);
  if (n < 0 || n > builder::kMaxPlain) std::abort();

  // A prepared line: at most 136 bytes, no trailing spaces, not blank.
  uint8_t line[builder::kMaxPlain];
  int len = static_cast<int>(std::min<size_t>(size, builder::kMaxPlain));
  std::memcpy(line, data, static_cast<size_t>(len));
  while (len > 0 && line[len - 1] == ' ') --len;
  if (len == 0 || builder::is_blank(line, len)) return;
  builder::StoredLine stored;
  builder::compress_line(line, len, stored);
  if (!stored.compressed) {
    if (stored.length != len || std::memcmp(stored.bytes, line, static_cast<size_t>(len)) != 0) {
      std::abort();
    }
    return;
  }
  if (stored.length > len || stored.length > builder::kMaxCompressed) std::abort();
  const int m = builder::expand_line(stored.bytes, stored.length, out, builder::kMaxPlain + 1);
  if (m != len) std::abort();
  for (int i = 0; i < len; ++i) {
    if (out[i] != (line[i] == 0xFF ? ' ' : line[i])) std::abort();
  }
}

// The scan's answer does not depend on how the text is cut; the conversion
// gives the same bytes read in any chunks, one per character.
void utf8(const uint8_t* data, size_t size, const builder::Settings& fixed) {
  builder::Utf8Scan whole;
  whole.feed(data, size);
  builder::Utf8Scan pieces;
  for (size_t at = 0; at < size; at += 3) pieces.feed(data + at, std::min<size_t>(3, size - at));
  for (builder::Utf8Scan* scan : {&whole, &pieces}) {
    bool after_cr = false;
    scan->add_lines(builder::count_line_ends(data, size_t(scan->uncounted_bytes()), after_cr));
  }
  if (whole.is_utf8() != pieces.is_utf8() || whole.unmapped().size() != pieces.unmapped().size() ||
      whole.unlisted_lines() != pieces.unlisted_lines())
    std::abort();
  for (size_t k = 0; k < whole.unmapped().size(); ++k) {
    if (whole.unmapped()[k].line != pieces.unmapped()[k].line || whole.unmapped()[k].chars != pieces.unmapped()[k].chars)
      std::abort();
  }
  if (whole.unmapped().size() > builder::Utf8Scan::kMaxListedLines) std::abort();

  std::vector<uint8_t> outputs[2];
  const int chunks[2] = {1, 4096};
  for (int k = 0; k < 2; ++k) {
    builder::MemorySource inner(data, size, chunks[k]);
    builder::Utf8TextSource source(inner);
    uint8_t buf[4096];
    for (int guard = 0; guard < 1 << 22; ++guard) {
      const int n = source.read(buf, k == 0 ? 1 + guard % 7 : 4096);
      if (n < 0) std::abort();
      if (n == 0) break;
      outputs[k].insert(outputs[k].end(), buf, buf + n);
    }
    if (outputs[k].size() > size) std::abort();
  }
  if (outputs[0] != outputs[1]) std::abort();

  builder::Settings settings = fixed;
  builder::MemorySource inner(data, size, 4096);
  builder::Utf8TextSource source(inner);
  builder::MemorySink sink;
  const auto result = builder::generate_document(settings, 0, source, sink);
  if (result.status == builder::GenerateStatus::ok) check_layout(sink, 0, result.page_count);
  else if (result.status != builder::GenerateStatus::too_many_pages) std::abort();

  std::string unmapped;
  const std::string field = builder::field_to_cp437(
      std::string_view(reinterpret_cast<const char*>(data), std::min<size_t>(size, 80)), &unmapped);
  if (field.size() > std::min<size_t>(size, 80)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  expand_and_round_trip(data, size);

  builder::Settings defaults;
  defaults.set_defaults();
  defaults.empty_bookmarks();
  generate(data, size, defaults, 4096);

  builder::Settings narrow = defaults;
  narrow.set_form_feed_breaks(false);
  narrow.set_left_margin(3);
  narrow.set_max_lines(14);
  generate(data, size, narrow, 1);
  utf8(data, size, defaults);
  return 0;
}
