/*
 * Holds the test doubles and the document reader declared in test_io.h. FaultySource hands out its
 * data in chunks of at most chunk bytes, then reports a normal end or a negated error. LimitedSink
 * keeps bytes up to its capacity, then writes short or fails. read_document finds the index
 * through the trailing 318-byte record, then walks each page forward and expands packed lines with
 * builder::expand_line.
 */
#include "test_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "builder/compress.h"

namespace builder_test {

// Every call is counted, failing ones too. A read returns the smallest of what remains, cap and
// chunk; once nothing remains it returns -error, or 0 when error is 0.
int FaultySource::read(uint8_t* buf, int cap) {
  ++reads;
  const size_t n = std::min({data_.size() - pos_, static_cast<size_t>(cap),
                             static_cast<size_t>(chunk_)});
  if (n == 0) return error_ != 0 ? -error_ : 0;
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return static_cast<int>(n);
}

// Bytes that fit are kept even when the call then fails. Writing 10 bytes with 4 bytes of room
// stores 4 and returns 4, or -error when error is nonzero.
int LimitedSink::write(const uint8_t* data, int n) {
  ++calls;
  const size_t room = capacity_ - std::min(capacity_, bytes.size());
  const size_t take = std::min(room, static_cast<size_t>(n));
  bytes.insert(bytes.end(), data, data + take);
  if (take < static_cast<size_t>(n) && error_ != 0) return -error_;
  return static_cast<int>(take);
}

namespace {

uint32_t get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The word is signed, so a packed line's negative length word reads back as negative.
int get16(const Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }

}  // namespace

std::string read_document(const Bytes& doc, uint32_t stub_length, DocumentView& view) {
  view = DocumentView{};
  if (doc.size() < 635 + 6 + 318) return "document shorter than its smallest form";
  // The record fills the last 318 bytes and supplies the index position, page count and line
  // count.
  const size_t record = doc.size() - 318;
  view.index_position = get32(doc, record + 290);
  view.page_count = get16(doc, record + 294);
  view.max_lines = get16(doc, record + 296);
  // Stored positions are one-based offsets in the whole file, so subtracting 1 and the stub length
  // gives an offset into doc.
  const size_t index = view.index_position - 1 - stub_length;
  // The index holds page_count+1 six-byte entries, help page included, and must end exactly where
  // the record starts.
  if (index + 6 * (static_cast<size_t>(view.page_count) + 1) != record) {
    return "index of " + std::to_string(view.page_count + 1) +
           " entries does not end where the record starts";
  }
  // expected is where the next page must begin: 0 for the help page, then the end of the previous
  // page's texts.
  size_t expected = 0;
  for (int p = 0; p <= view.page_count; ++p) {
    PageView page;
    page.position = get32(doc, index + 6 * static_cast<size_t>(p));
    const int lines = get16(doc, index + 6 * static_cast<size_t>(p) + 4);
    const size_t at = page.position - 1 - stub_length;
    if (at != expected) return "page " + std::to_string(p) + " does not follow the one before";
    if (lines < 1) return "page " + std::to_string(p) + " has no lines";
    // Texts start after the page's line words, at two bytes per line.
    size_t text = at + 2 * static_cast<size_t>(lines);
    for (int i = 0; i < lines; ++i) {
      const int word = get16(doc, at + 2 * static_cast<size_t>(i));
      page.words.push_back(word);
      const size_t n = static_cast<size_t>(std::abs(word));
      if (text + n > index) return "page " + std::to_string(p) + " runs into the index";
      std::string line;
      if (word < 0) {
        uint8_t out[1024];
        // Packed lines expand into a 1024-byte buffer, and the m bytes produced become the line.
        const int m = builder::expand_line(doc.data() + text, static_cast<int>(n), out, 1024);
        line.assign(reinterpret_cast<const char*>(out), static_cast<size_t>(m));
      } else {
        line.assign(reinterpret_cast<const char*>(doc.data() + text), n);
      }
      page.lines.push_back(line);
      text += n;
    }
    expected = text;
    view.pages.push_back(page);
  }
  if (expected != index) return "the last page does not end at the index";
  return "";
}

}  // namespace builder_test
