#include "viewer/document.h"

#include <cstring>

#include "builder/compress.h"
#include "builder/settings.h"

namespace viewer {

namespace {
namespace lay = builder::layout;

constexpr int kMaxPages = 4096;
constexpr int kMaxLinesPerPage = 1000;
constexpr int kMaxStoredLine = 255;
constexpr uint16_t kRecordMark = 0xFFEE;

uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t dword_at(const uint8_t* p) { return word_at(p) | (uint32_t(word_at(p + 2)) << 16); }

std::string text_at(const uint8_t* p, int width) {
  std::string s(reinterpret_cast<const char*>(p), size_t(width));
  size_t end = s.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}
}  // namespace

bool open_document(const uint8_t* data, size_t size, Document& doc, std::string& error) {
  doc = Document{};
  if (size < size_t(lay::kRecordSize) + 6) {
    error = "the file is too short to hold document pages";
    return false;
  }
  const uint8_t* rec = data + size - lay::kRecordSize;
  if (word_at(rec + lay::kRecordMark) != kRecordMark) {
    error = "no document pages found: the file does not end with a settings record";
    return false;
  }
  int16_t count = int16_t(word_at(rec + lay::kPageCount));
  uint32_t index_pos = dword_at(rec + lay::kIndexPosition);
  if (count < 0 || count > kMaxPages) {
    error = "the settings record gives an impossible page count (" + std::to_string(count) + ")";
    return false;
  }
  uint64_t index_bytes = 6ull * uint64_t(count + 1);
  if (index_pos == 0 || uint64_t(index_pos - 1) + index_bytes + lay::kRecordSize != size) {
    error = "the page index is not where the settings record says (the file is damaged or truncated)";
    return false;
  }
  doc.index_offset = index_pos - 1;
  doc.page_count = count;
  const uint8_t* idx = data + doc.index_offset;
  for (int i = 0; i <= count; ++i) {
    uint32_t pos = dword_at(idx + 6 * i);
    uint16_t lines = word_at(idx + 6 * i + 4);
    if (pos == 0 || pos - 1 >= doc.index_offset || lines == 0 || lines > kMaxLinesPerPage ||
        uint64_t(pos - 1) + 2ull * lines > doc.index_offset) {
      error = "index entry " + std::to_string(i) + " points outside the pages";
      return false;
    }
    if (i > 0 && pos - 1 < doc.pages.back().offset) {
      error = "index entry " + std::to_string(i) + " is out of order";
      return false;
    }
    doc.pages.push_back(PageRef{pos - 1, lines});
  }
  doc.stub_length = doc.pages[0].offset;
  doc.exe_base_name = text_at(rec + lay::kExeBaseName, lay::kExeBaseNameWidth);
  doc.document_name = text_at(rec + lay::kDocumentName, lay::kDocumentNameWidth);
  doc.company_name = text_at(rec + lay::kCompanyName, lay::kCompanyNameWidth);
  return true;
}

bool page_lines(const Document& doc, const uint8_t* data, size_t size, int page,
                std::vector<std::string>& lines, std::string& error) {
  lines.clear();
  if (page < 0 || page > doc.page_count || doc.index_offset > size) {
    error = "no page " + std::to_string(page);
    return false;
  }
  const PageRef& ref = doc.pages[size_t(page)];
  const uint8_t* words = data + ref.offset;
  uint64_t text = uint64_t(ref.offset) + 2ull * ref.lines;
  uint8_t expanded[256 * 3];
  for (int i = 0; i < ref.lines; ++i) {
    int16_t w = int16_t(word_at(words + 2 * i));
    int n = w < 0 ? -int(w) : w;
    if (n > kMaxStoredLine || text + uint64_t(n) > doc.index_offset) {
      error = "page " + std::to_string(page) + ", line " + std::to_string(i + 1) + " runs past the pages";
      return false;
    }
    const uint8_t* bytes = data + text;
    if (w < 0) {
      int len = builder::expand_line(bytes, n, expanded, int(sizeof expanded));
      lines.emplace_back(reinterpret_cast<const char*>(expanded), size_t(len));
    } else {
      lines.emplace_back(reinterpret_cast<const char*>(bytes), size_t(n));
    }
    text += uint64_t(n);
  }
  return true;
}

std::string without_colour_codes(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\0') {
      i += 2;  // the two value bytes; a code cut by the line end just ends it
      continue;
    }
    out.push_back(line[i]);
  }
  return out;
}

}  // namespace viewer
