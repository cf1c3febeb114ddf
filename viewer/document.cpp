/*
 * Opens and reads document programs through a Source. open_document reads the settings record from
 * the file's end, checks the page index it points to, fills Document with one PageRef per page,
 * and then runs read_page over every page without keeping lines, so a damaged page fails the open.
 * page_lines later calls the same read_page to expand one page, which hands compressed lines to
 * decode_line. without_colour_codes strips stored codes from an expanded line.
 */
#include "viewer/document.h"

#include <algorithm>
#include <cstring>

#include "builder/compress.h"
#include "builder/settings.h"

namespace viewer {

namespace {
namespace lay = builder::layout;

constexpr int kMaxPages = 4096;
// A bound per page: each line's two-byte length word plus at most kMaxPlain stored bytes.
constexpr uint32_t kMaxPageBytes = uint32_t(kMaxPageLines) * (2 + builder::kMaxPlain);

// Words and dwords are stored little-endian.
uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t dword_at(const uint8_t* p) { return word_at(p) | (uint32_t(word_at(p + 2)) << 16); }

// Fixed-width record fields: trailing blanks and NULs are dropped, so an all-blank field gives an
// empty string.
std::string text_at(const uint8_t* p, int width) {
  std::string s(reinterpret_cast<const char*>(p), size_t(width));
  size_t end = s.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Decodes a compressed line, refusing what the builder never writes: an item
// cut off by the line's end, or more than a line's worth of text. Returns the
// length decoded, or -1.
int decode_line(const uint8_t* in, int n, uint8_t* out) {
  int o = 0;
  // put refuses any write past kMaxPlain bytes, so out needs room for kMaxPlain bytes and no more.
  auto put = [&](uint8_t c, int count) {
    if (count > builder::kMaxPlain - o) return false;
    std::memset(out + o, c, size_t(count));
    o += count;
    return true;
  };
  for (int i = 0; i < n;) {
    const uint8_t b = in[i];
    bool ok;
    // Item kinds by first byte: below kPairBase a literal; below kEscape a blank plus the byte
    // less kPairBase; kEscape a literal next byte; kSpaceRun a count of blanks; any other a count,
    // then the repeated character. kSpaceRun followed by 5 gives five blanks and moves i by 2.
    if (b < builder::kPairBase) {
      ok = put(b, 1);
      i += 1;
    } else if (b < builder::kEscape) {
      ok = put(' ', 1) && put(uint8_t(b - builder::kPairBase), 1);
      i += 1;
    } else if (b == builder::kEscape || b == builder::kSpaceRun) {
      if (n - i < 2) return -1;
      ok = b == builder::kEscape ? put(in[i + 1], 1) : put(' ', in[i + 1]);
      i += 2;
    } else {  // a repeat run: count, character
      if (n - i < 3) return -1;
      ok = put(in[i + 2], in[i + 1]);
      i += 3;
    }
    if (!ok) return -1;
  }
  return o;
}

// Reads one page block and checks it whole; fills lines when asked.
bool read_page(const Document& doc, Source& src, int page, std::vector<std::string>* lines,
               std::string& error) {
  const std::string where = page == 0 ? "the help page" : "page " + std::to_string(page);
  // Page 0 is the help page; the second test also holds a Document whose pages vector is shorter
  // than page_count.
  if (page < 0 || page > doc.page_count || size_t(page) >= doc.pages.size()) {
    error = "no page " + std::to_string(page);
    return false;
  }
  const PageRef& ref = doc.pages[size_t(page)];
  // Every line needs its two-byte length word: 10 lines need at least 20 bytes.
  if (ref.bytes > kMaxPageBytes || ref.lines < 1 || ref.lines > kMaxPageLines ||
      ref.bytes < 2u * ref.lines) {
    error = where + " has an impossible size";
    return false;
  }
  std::vector<uint8_t> block(ref.bytes);
  if (!src.read_at(ref.offset, block.data(), block.size())) {
    error = where + " cannot be read";
    return false;
  }
  // text is the offset of the first line's bytes, right after the length words.
  uint32_t text = 2u * ref.lines;
  uint8_t decoded[builder::kMaxPlain];
  for (int i = 0; i < ref.lines; ++i) {
    const std::string line_where = where + ", line " + std::to_string(i + 1);
    // A positive word is that many plain bytes, a negative one that many compressed bytes: −12
    // sends 12 bytes through decode_line.
    const int16_t w = int16_t(word_at(block.data() + 2 * i));
    const int n = w < 0 ? -int(w) : w;
    if (w > builder::kMaxPlain || w < -builder::kMaxCompressed) {
      error = line_where + " has an impossible length (" + std::to_string(w) + ")";
      return false;
    }
    // The line must fit in what is left of the block after the lines before it.
    if (uint32_t(n) > ref.bytes - text) {
      error = line_where + " runs past the end of its page";
      return false;
    }
    const uint8_t* bytes = block.data() + text;
    if (w < 0) {
      const int len = decode_line(bytes, n, decoded);
      if (len < 0) {
        error = line_where + " does not decode";
        return false;
      }
      if (lines) lines->emplace_back(reinterpret_cast<const char*>(decoded), size_t(len));
    } else if (lines) {
      lines->emplace_back(reinterpret_cast<const char*>(bytes), size_t(n));
    }
    text += uint32_t(n);
  }
  // Every byte up to the next page must belong to a line.
  if (text != ref.bytes) {
    error = where + "'s lines take " + std::to_string(text) + " of the " + std::to_string(ref.bytes) +
            " bytes before the next page";
    return false;
  }
  return true;
}

}  // namespace

bool MemorySource::read_at(uint64_t offset, uint8_t* out, size_t n) {
  // Tested as n > size_ − offset so offset + n cannot wrap around.
  if (offset > size_ || n > size_ - offset) return false;
  std::memcpy(out, data_ + offset, n);
  return true;
}

bool open_document(Source& src, Document& doc, std::string& error) {
  doc = Document{};
  const uint64_t size = src.size();
  // The smallest file holds the record and one 6-byte index entry.
  if (size < uint64_t(lay::kRecordSize) + 6) {
    error = "the file is too short to hold document pages";
    return false;
  }
  // The record is the last 318 bytes, whatever its mark says: the index
  // checks below are what tell a document from anything else.
  uint8_t rec[lay::kRecordSize];
  if (!src.read_at(size - lay::kRecordSize, rec, sizeof rec)) {
    error = "the settings record cannot be read";
    return false;
  }
  const int16_t count = int16_t(word_at(rec + lay::kPageCount));
  const uint32_t index_pos = dword_at(rec + lay::kIndexPosition);
  const int16_t max_lines = int16_t(word_at(rec + lay::kMaxLines));
  if (count < 0 || count > kMaxPages) {
    error = "the settings record gives an impossible page count (" + std::to_string(count) + ")";
    return false;
  }
  if (max_lines < 1 || max_lines > kMaxPageLines) {
    error = "the settings record gives an impossible longest page (" + std::to_string(max_lines) +
            " lines)";
    return false;
  }
  // count + 1 entries, the help page and each text page, each a 4-byte 1-based position and a
  // 2-byte line count.
  const uint64_t index_bytes = 6ull * uint64_t(count + 1);
  // The index must end just where the record starts: a 10,000-byte file with 3 text pages needs
  // index_pos 10000 − 318 − 24 + 1 = 9659.
  if (index_pos == 0 || uint64_t(index_pos - 1) + index_bytes + lay::kRecordSize != size) {
    error = "the page index is not where the settings record says (the file is damaged, truncated or not a document program)";
    return false;
  }
  doc.index_offset = index_pos - 1;
  doc.page_count = count;
  doc.max_lines = max_lines;
  std::vector<uint8_t> index(static_cast<size_t>(index_bytes));
  if (!src.read_at(doc.index_offset, index.data(), index.size())) {
    error = "the page index cannot be read";
    return false;
  }
  int longest = 0;
  for (int i = 0; i <= count; ++i) {
    const uint32_t pos = dword_at(index.data() + 6 * i);
    const uint16_t lines = word_at(index.data() + 6 * i + 4);
    // Page positions are 1-based too and must lie before the index.
    if (pos == 0 || pos - 1 >= doc.index_offset) {
      error = "index entry " + std::to_string(i) + " points outside the pages";
      return false;
    }
    if (lines == 0 || lines > max_lines) {
      error = "index entry " + std::to_string(i) + " gives " + std::to_string(lines) +
              " lines; pages hold 1 to " + std::to_string(max_lines);
      return false;
    }
    // Strictly rising offsets keep each page's byte count, the gap to the next entry, above zero.
    if (i > 0 && pos - 1 <= doc.pages.back().offset) {
      error = "index entry " + std::to_string(i) + " is out of order";
      return false;
    }
    if (i > 0) doc.pages.back().bytes = pos - 1 - doc.pages.back().offset;
    doc.pages.push_back(PageRef{pos - 1, 0, lines});
    longest = std::max<int>(longest, lines);
  }
  // The last page runs up to the index.
  doc.pages.back().bytes = doc.index_offset - doc.pages.back().offset;
  // The record's longest page must equal the index's largest count, not only bound it.
  if (longest != max_lines) {
    error = "the settings record gives a longest page of " + std::to_string(max_lines) +
            " lines, the index " + std::to_string(longest);
    return false;
  }
  doc.stub_length = doc.pages[0].offset;
  // Each page, help page included, is checked now without keeping its lines.
  for (int i = 0; i <= count; ++i) {
    if (!read_page(doc, src, i, nullptr, error)) return false;
  }
  doc.exe_base_name = text_at(rec + lay::kExeBaseName, lay::kExeBaseNameWidth);
  doc.document_name = text_at(rec + lay::kDocumentName, lay::kDocumentNameWidth);
  doc.company_name = text_at(rec + lay::kCompanyName, lay::kCompanyNameWidth);
  return true;
}

bool page_lines(const Document& doc, Source& src, int page, std::vector<std::string>& lines,
                std::string& error) {
  lines.clear();
  return read_page(doc, src, page, &lines, error);
}

std::string without_colour_codes(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    // "A", 00h, two value bytes, "B" becomes "AB"; the loop's ++i steps past the second value
    // byte.
    if (line[i] == '\0') {
      i += 2;  // the two value bytes; a code cut by the line end just ends it
      continue;
    }
    out.push_back(line[i]);
  }
  return out;
}

}  // namespace viewer
