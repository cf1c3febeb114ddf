/*
 * Lays out a help model as help file bytes and checks topics against the layout's limits.
 * write_help writes a fixed header, a topic index and a jump table of distinct link targets. Each
 * topic's header, links and lines follow, and every stored position is offset by base. An optional
 * trailer at the end records base. Lines go through stored_line, which uses the builder's
 * compression only when it is shorter and expands back exactly. The ranges that check_topic
 * enforces are what let write_help cast fields to single bytes without loss.
 */
#include "helpc/writer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "builder/compress.h"

namespace helpc {

namespace {

constexpr uint16_t kMagic = 0xFDFC;
constexpr uint16_t kTrailerMark = 0xFCFB;
constexpr int kHeaderBytes = 68;
constexpr int kIndexEntryBytes = 10;
constexpr int kJumpEntryBytes = 8;
constexpr int kTopicHeaderBytes = 18;
constexpr int kTrailerBytes = 188;

// Numbers are little-endian. put16 keeps the low 16 bits, so a negative target is stored in two's
// complement.
void put16(std::string& out, int v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
  put16(out, int(v & 0xFFFF));
  put16(out, int(v >> 16));
}
// Patches a 32-bit little-endian value into bytes already reserved, for header and index positions
// known only later.
void set32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string stored_line(const std::string& line, bool& compressed) {
  compressed = false;
  // Empty lines and lines longer than the compressor's limit are stored as they are.
  if (line.empty() || line.size() > size_t(builder::kMaxPlain)) return line;
  builder::StoredLine s;
  builder::compress_line(reinterpret_cast<const uint8_t*>(line.data()), int(line.size()), s);
  if (!s.compressed || s.length >= int(line.size())) return line;
  uint8_t back[builder::kMaxPlain + 1];
  const int n = builder::expand_line(s.bytes, s.length, back, int(sizeof back));
  // The compressed form is kept only if expanding it gives back exactly the line; any mismatch
  // stores the line plain.
  if (size_t(n) != line.size() || std::memcmp(back, line.data(), line.size()) != 0) return line;
  compressed = true;
  return std::string(reinterpret_cast<const char*>(s.bytes), size_t(s.length));
}

std::string check_topic(const HelpSource& src, size_t index) {
  const Topic& t = src.topics[index];
  // A negative frame style means a shadow, two columns to the right of the frame and one row below
  // it.
  const int shadow = t.frame_style < 0 ? 1 : 0;
  if (t.left < 1 || t.top < 1 || t.width < 1 || t.height < 1)
    return "the window needs left and top of at least 1 and a width and height of at least 1";
  // Example: the defaults left 3 and width 74 put the right frame at 78, and the shadow reaches
  // 80, the last column allowed. top 3 and height 18 give a bottom frame at 22 and a shadow row at
  // 23.
  if (t.right() + 2 * shadow > kScreenColumns)
    return "the window (right frame column " + std::to_string(t.right()) + (shadow ? ", shadow 2 more" : "") +
           ") runs past column 80";
  if (t.bottom() + shadow > kScreenRows)
    return "the window (bottom frame row " + std::to_string(t.bottom()) + (shadow ? ", shadow 1 more" : "") +
           ") runs past row 25";
  if (t.frame_style == 0 || t.frame_style < -255 || t.frame_style > 255) return "frame style must be 1 to 255 or -255 to -1";
  for (int a : {t.frame_attr, t.text_attr, t.link_attr, t.selected_attr})
    if (a < 0 || a > 255) return "colours are attribute bytes, 00 to FF";
  if (t.lines.size() > size_t(kMaxLines)) return "more than 255 lines";
  if (t.links.size() > size_t(kMaxLinks)) return "more than 255 links";
  if (t.initial_link < 0 || t.initial_link > int(t.links.size()))
    return "initial link " + std::to_string(t.initial_link) + " but the topic has " + std::to_string(t.links.size()) +
           " links";
  if (t.layering < 0 || t.layering > 1) return "layer must be 0 or 1";
  if (t.continued < 0 || t.continued > 255) return "continued must be 0 or 1";
  if (t.history_mode < 0 || t.history_mode > 2) return "history must be 0, 1 or 2";
  for (size_t i = 0; i < t.lines.size(); ++i)
    if (t.lines[i].size() > size_t(kMaxLineBytes))
      return "text line " + std::to_string(i + 1) + " is " + std::to_string(t.lines[i].size()) +
             " bytes with its colour escapes; at most 154 fit";
  const int n = int(src.topics.size());
  for (size_t x = 0; x < t.links.size(); ++x) {
    const Link& l = t.links[x];
    const std::string what = "link " + std::to_string(x + 1) + " (text line " + std::to_string(l.line) + "): ";
    if (l.line < 1 || l.line > kMaxLines) return what + "line out of range";
    // column + extent is the last highlighted cell counted from the frame's left edge, and it must
    // not exceed the width. For example, column 5 with extent 3 needs a width of 8 or more.
    if (l.column < 1 || l.extent < 0 || l.extent > 255 || l.column + l.extent > t.width)
      return what + "runs past the window's right edge (width " + std::to_string(t.width) + ")";
    if (l.key < 0x30 || l.key > 0x5A) return what + "selection character must be 0-9, A-Z or one of :;<=>?@";
    if (l.target > n || l.target < -32768) return what + "target topic " + std::to_string(l.target) + " does not exist";
  }
  return {};
}

std::string write_help(const HelpSource& src, uint32_t base, bool trailer) {
  const int n = int(src.topics.size());
  // One jump entry per distinct target, in order of first use.
  std::map<int, int> jump_of;
  std::vector<int> jumps;
  for (const Topic& t : src.topics)
    for (const Link& l : t.links)
      if (jump_of.emplace(l.target, int(jumps.size()) + 1).second) jumps.push_back(l.target);

  std::string out;
  out.append(size_t(kHeaderBytes), '\0');
  std::memcpy(out.data(), src.title.data(), std::min<size_t>(src.title.size(), size_t(kTitleBytes)));
  // Header layout: title bytes at 0, level at 44, magic at 48, topic count at 50, index position
  // at 58 and jump table position at 62. Other bytes stay zero.
  set32(out, 44, uint32_t(src.level));
  out[48] = char(kMagic & 0xFF);
  out[49] = char(kMagic >> 8);
  out[50] = char(n & 0xFF);
  out[51] = char((n >> 8) & 0xFF);
  const uint32_t index_at = base + kHeaderBytes;
  // The jump table follows the index directly, at 10 bytes per topic. Positions include base, so
  // they hold in a file where the help data follows other bytes.
  const uint32_t jumps_at = index_at + uint32_t(n) * kIndexEntryBytes;
  set32(out, 58, index_at);
  set32(out, 62, jumps_at);
  const size_t index_offset = out.size();
  // Index entries are reserved now. Each entry's first four bytes are patched with its topic's
  // position as the topics are appended.
  out.append(size_t(n) * kIndexEntryBytes, '\0');
  for (int target : jumps) {
    put16(out, target);
    out.append(size_t(kJumpEntryBytes - 2), '\0');
  }
  for (int i = 0; i < n; ++i) {
    const Topic& t = src.topics[size_t(i)];
    set32(out, index_offset + size_t(i) * kIndexEntryBytes, base + uint32_t(out.size()));
    // The frame style is the only two-byte field; -2, for example, is stored as FEh FFh. The line
    // and link counts fit a byte because check_topic caps both at 255.
    const uint8_t head[kTopicHeaderBytes] = {
        uint8_t(t.left),           uint8_t(t.top),
        uint8_t(t.width),          uint8_t(t.height),
        uint8_t(t.frame_style),    uint8_t(t.frame_style >> 8),
        uint8_t(t.frame_attr),     uint8_t(t.text_attr),
        uint8_t(t.link_attr),      uint8_t(t.selected_attr),
        uint8_t(t.lines.size()),   uint8_t(t.links.size()),
        uint8_t(t.initial_link),   uint8_t(t.layering),
        uint8_t(t.continued),      uint8_t(t.history_mode),
        0,                         0};
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    for (const Link& l : t.links) {
      put16(out, l.line);
      put16(out, l.column);
      // Every target was entered in jump_of above, so operator[] finds it and inserts nothing.
      put16(out, jump_of[l.target]);
      out.push_back(char(l.extent));
      out.push_back(char(l.key));
    }
    std::string texts;
    for (const std::string& line : t.lines) {
      bool compressed = false;
      std::string stored = stored_line(line, compressed);
      // Each line gets a length byte and a compressed flag here, and all stored texts follow after
      // the last pair. A stored line is at most 154 bytes, so its length fits in one byte.
      out.push_back(char(stored.size()));
      out.push_back(compressed ? 1 : 0);
      texts += stored;
    }
    out += texts;
  }
  if (trailer) {
    // The trailer starts with its mark and base and is padded with zeros to 188 bytes.
    put16(out, kTrailerMark);
    put32(out, base);
    out.append(size_t(kTrailerBytes - 6), '\0');
  }
  return out;
}

}  // namespace helpc
