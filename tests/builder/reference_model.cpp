/*
 * Builds documents step by step, with whole-buffer edits, so a streaming builder can be checked
 * against them. compress packs one line with FFh space runs, FDh repeat runs, FCh escapes and
 * merged space pairs, and falls back to the raw line when packing does not pay.
 * convert_colour_codes rewrites tilde codes before a line is packed. build_document reads text
 * lines and splits them into pages by MaxLines, form feeds and the end of the text. It writes each
 * page's line-length words and then its texts, and ends with the index and an updated copy of the
 * settings record.
 */
#include "reference_model.h"

#include <algorithm>

#include "builder/help_page.h"

namespace reference {
namespace {

constexpr uint8_t kSpace = 0x20;

// A line is blank when every byte is a space or zero, so an empty line is blank too.
bool blank(const Bytes& s) {
  return std::all_of(s.begin(), s.end(), [](uint8_t c) { return c == ' ' || c == 0; });
}

// Writes the low 16 bits little-endian; a negative value goes out as its two's-complement word, so
// -5 becomes FBh FFh.
void append16(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void append32(Bytes& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>((v >> (8 * k)) & 0xFF));
}

// Reads the word as signed, so FFh FFh gives -1.
int16_t word_at(const Bytes& b, size_t at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

// '0'-'9' map to 0-9, 'A'-'F' to 10-15 and '$' to 32; any other byte, lowercase hex letters
// included, passes through unchanged.
uint8_t colour_value(uint8_t c) {
  switch (c) {
    case '$':
      return 32;
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F':
      return static_cast<uint8_t>(10 + (c - 'A'));
    default:
      if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
      return c;
  }
}

}  // namespace

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Stored compress(const Bytes& line) {
  // FFh bytes in the input become spaces first, so no text byte can later be read as the space-run
  // marker.
  Bytes c = line;
  for (auto& b : c) {
    if (b == 0xFF) b = kSpace;
  }
  // Space runs.
  size_t search = 0;
  // Step 1 turns each run of three or more spaces into FFh and its length, so "ab     c" becomes
  // a, b, FFh, 05h, c. The search resumes after the count byte, so a count of 20h is never taken
  // for a space.
  for (;;) {
    size_t p = search;
    while (p + 2 < c.size() && !(c[p] == kSpace && c[p + 1] == kSpace && c[p + 2] == kSpace)) ++p;
    if (p + 2 >= c.size()) break;
    size_t n = 0;
    while (p + n < c.size() && c[p + n] == kSpace) ++n;
    c.erase(c.begin() + static_cast<long>(p), c.begin() + static_cast<long>(p + n));
    c.insert(c.begin() + static_cast<long>(p), {0xFF, static_cast<uint8_t>(n)});
    search = p + 2;
  }
  // Repeat runs and escapes.
  size_t i = 0;
  // Step 2 walks the result once and skips each FFh pair whole. Three or more equal bytes become
  // FDh, count, byte, so "xxxx" gives FDh 04h 'x'. Any other byte of 80h or above is escaped with
  // an FCh prefix.
  while (i < c.size()) {
    const uint8_t b = c[i];
    if (b == 0xFF) {
      i += 2;
    } else if (i + 2 < c.size() && c[i + 1] == b && c[i + 2] == b) {
      size_t n = 0;
      while (i + n < c.size() && c[i + n] == b) ++n;
      c.erase(c.begin() + static_cast<long>(i), c.begin() + static_cast<long>(i + n));
      c.insert(c.begin() + static_cast<long>(i), {0xFD, static_cast<uint8_t>(n), b});
      i += 3;
    } else if (b >= 0x80) {
      c.insert(c.begin() + static_cast<long>(i), 0xFC);
      i += 2;
    } else {
      i += 1;
    }
  }
  // Space pairs.
  if (c.size() >= 3) {
    // Step 3 merges a space and the byte after it into that byte plus 80h, so "a bc" becomes a,
    // E2h, c. The byte must be below 7Ch so that the sum stays below the three markers FCh, FDh
    // and FFh. At least two bytes must follow the space, so a space before the last byte is kept.
    // A space right after FFh or FDh is a count byte and is left alone.
    size_t f = 0;
    for (;;) {
      while (f < c.size() && c[f] != kSpace) ++f;
      if (f >= c.size()) break;
      const bool two_follow = c.size() - f - 1 >= 2;
      if (two_follow && c[f + 1] < 0x7C && (f == 0 || (c[f - 1] != 0xFF && c[f - 1] != 0xFD))) {
        c[f] = static_cast<uint8_t>(c[f + 1] + 0x80);
        c.erase(c.begin() + static_cast<long>(f + 1));
      }
      // f advances by one even after a merge, so the merged byte, now 80h or above, is passed
      // over.
      f += 1;
    }
  }
  // The packed form is kept only if it is no longer than the input and at most 128 bytes;
  // otherwise the original line is returned unpacked, with its FFh bytes intact.
  if (c.size() <= line.size() && c.size() <= 128) return {c, true};
  return {line, false};
}

Bytes convert_colour_codes(Bytes line) {
  // "~~" collapses to one '~' and scanning resumes after it, so that '~' never starts a code. Any
  // other '~' becomes 0 and its next two bytes become colour values, so "a~1Eb" becomes a, 00h,
  // 01h, 0Eh, b. A code cut short by the end of the line still turns its '~' into 0.
  size_t search = 0;
  for (;;) {
    size_t f = search;
    while (f < line.size() && line[f] != '~') ++f;
    if (f >= line.size()) break;
    if (f + 1 < line.size() && line[f + 1] == '~') {
      line.erase(line.begin() + static_cast<long>(f + 1));
      search = f + 1;
      continue;
    }
    line[f] = 0;
    if (f + 1 < line.size()) line[f + 1] = colour_value(line[f + 1]);
    if (f + 2 < line.size()) line[f + 2] = colour_value(line[f + 2]);
    search = f + 3;
  }
  return line;
}

Document build_document(const Bytes& record, const Bytes& whole_text, uint32_t stub_length) {
  // Only the first 318 bytes of the record are used and copied to the output. MaxLines at 296,
  // FormFeedBreaks at 298 (any nonzero word) and LeftMargin at 300 drive the paging.
  Bytes settings(record.begin(), record.begin() + 318);
  const int max_lines = word_at(settings, 296);
  const bool form_feed_breaks = word_at(settings, 298) != 0;
  const int margin = word_at(settings, 300);

  Bytes text = whole_text;
  // Everything from the first 1Ah byte on is ignored.
  const auto eof = std::find(text.begin(), text.end(), uint8_t{0x1A});
  text.erase(eof, text.end());
  size_t pos = 0;
  bool ended = false;
  // Accepts CR, LF or CR LF endings. Only a call made at the end of the text sets ended, and that
  // call returns an empty line, which counts as blank.
  auto read_line = [&]() {
    Bytes line;
    if (pos >= text.size()) {
      ended = true;
      return line;
    }
    while (pos < text.size() && text[pos] != 0x0D && text[pos] != 0x0A) line.push_back(text[pos++]);
    if (pos < text.size()) {
      const bool cr = text[pos++] == 0x0D;
      if (cr && pos < text.size() && text[pos] == 0x0A) ++pos;
    }
    return line;
  };

  Document doc;
  Bytes& out = doc.bytes;
  // Each entry pairs a page's position with its line count; entry 0 is the help page.
  std::vector<std::pair<uint32_t, int>> index;
  int longest = 0;
  // Positions are one-based offsets in the whole file: with a 100-byte stub and 10 bytes written,
  // the next page starts at 111.
  auto position = [&]() { return static_cast<uint32_t>(stub_length + out.size() + 1); };

  // Finishes a page; false when it was dropped.
  auto finish = [&](std::vector<Bytes> lines, int entry) {
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
    // Trailing blank lines are removed first, so a page of nothing but blank lines is dropped and
    // writes no bytes.
    if (lines.empty()) return false;
    index[static_cast<size_t>(entry)].second = static_cast<int>(lines.size());
    longest = std::max(longest, static_cast<int>(lines.size()));
    // A page is one word per line followed by all its texts. A blank line gets word 0 and no text,
    // and a packed line's word is its stored length negated.
    Bytes texts;
    for (const Bytes& line : lines) {
      if (blank(line)) {
        append16(out, 0);
        continue;
      }
      // Zero bytes become spaces and trailing spaces are cut before colour conversion, so the 0
      // bytes that codes produce are not trimmed away.
      Bytes prepared = line;
      for (auto& b : prepared) {
        if (b == 0) b = ' ';
      }
      while (!prepared.empty() && prepared.back() == ' ') prepared.pop_back();
      const Stored stored = compress(convert_colour_codes(prepared));
      const int n = static_cast<int>(stored.bytes.size());
      append16(out, stored.compressed ? -n : n);
      texts.insert(texts.end(), stored.bytes.begin(), stored.bytes.end());
    }
    out.insert(out.end(), texts.begin(), texts.end());
    return true;
  };

  index.push_back({position(), 0});
  std::vector<Bytes> help;
  for (auto line : builder::help_page_lines()) help.push_back(Bytes(line.begin(), line.end()));
  finish(help, 0);

  int page_count = 0;
  Bytes carried;
  bool carried_pending = false;
  while (!ended || carried_pending) {
    ++page_count;
    doc.page_starts.push_back(page_count);
    // A dropped page decrements page_count, so the next page reuses its number and index slot,
    // while page_starts still records every number begun.
    if (static_cast<int>(index.size()) <= page_count) index.resize(static_cast<size_t>(page_count) + 1);
    index[static_cast<size_t>(page_count)] = {position(), 0};
    std::vector<Bytes> lines;
    bool form_feed = false;
    do {
      Bytes line;
      if (carried_pending) {
        line = carried;
        carried_pending = false;
      } else {
        line = read_line();
      }
      if (!blank(line)) {
        const auto ff = std::find(line.begin(), line.end(), uint8_t{0x0C});
        if (ff != line.end()) {
          // With FormFeedBreaks on, the text after the first form feed, minus trailing blanks and
          // zeros, is carried over to start the next page, and this page ends. With it off, the
          // form feed becomes a space.
          if (form_feed_breaks) {
            Bytes rest(ff + 1, line.end());
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == 0)) rest.pop_back();
            line.erase(ff, line.end());
            if (!rest.empty()) {
              carried = rest;
              carried_pending = true;
            }
            form_feed = true;
          } else {
            *ff = ' ';
          }
        }
        // A negative LeftMargin empties every line; otherwise that many leading bytes are cut and
        // the rest is limited to 136 bytes.
        if (margin < 0) {
          line.clear();
        } else {
          line.erase(line.begin(), line.begin() + std::min<long>(margin, static_cast<long>(line.size())));
          if (line.size() > 136) line.resize(136);
        }
      } else {
        line.clear();
      }
      lines.push_back(line);
    } while (!(static_cast<int>(lines.size()) >= max_lines || form_feed || ended));
    if (!finish(lines, page_count)) --page_count;
  }

  // The index follows the last page as page_count+1 entries, each a 32-bit position and a 16-bit
  // line count.
  const uint32_t index_position = position();
  for (int e = 0; e <= page_count; ++e) {
    append32(out, index[static_cast<size_t>(e)].first);
    append16(out, index[static_cast<size_t>(e)].second);
  }
  // The record copy gets the index position at 290, the page count at 294 and, at 296, the longest
  // page's line count in place of MaxLines.
  settings[290] = static_cast<uint8_t>(index_position & 0xFF);
  settings[291] = static_cast<uint8_t>((index_position >> 8) & 0xFF);
  settings[292] = static_cast<uint8_t>((index_position >> 16) & 0xFF);
  settings[293] = static_cast<uint8_t>((index_position >> 24) & 0xFF);
  settings[294] = static_cast<uint8_t>(page_count & 0xFF);
  settings[295] = static_cast<uint8_t>((page_count >> 8) & 0xFF);
  settings[296] = static_cast<uint8_t>(longest & 0xFF);
  settings[297] = static_cast<uint8_t>((longest >> 8) & 0xFF);
  out.insert(out.end(), settings.begin(), settings.end());
  doc.page_count = page_count;
  return doc;
}

}  // namespace reference
