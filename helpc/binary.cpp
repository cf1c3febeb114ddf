/*
 * Parses a whole help file held in memory into a HelpSource, following the same layout the
 * viewer's Reader reads through DOS: an optional trailer, the header, the topic index, topic
 * headers, links, line tables and line texts. Every offset is checked with Bytes::has before its
 * bytes are touched, and the first problem ends the parse with a message naming the topic and the
 * part. Link jump numbers are resolved to targets through the jump table, and compressed lines are
 * expanded, so the result holds plain text.
 */
#include "helpc/binary.h"

#include <cstdlib>

#include "builder/compress.h"

namespace helpc {

namespace {

// Keeps only a reference to the string, so it must not outlive the bytes passed to
// read_help_bytes.
class Bytes {
 public:
  explicit Bytes(const std::string& b) : b_(b) {}
  // has is the only guard; u8, s16, s32 and sub assume the range was checked.
  bool has(int64_t at, int64_t n) const { return at >= 0 && n >= 0 && at + n <= int64_t(b_.size()); }
  uint8_t u8(int64_t at) const { return uint8_t(b_[size_t(at)]); }
  int16_t s16(int64_t at) const { return int16_t(u8(at) | u8(at + 1) << 8); }
  int32_t s32(int64_t at) const {
    return int32_t(uint32_t(u8(at)) | uint32_t(u8(at + 1)) << 8 | uint32_t(u8(at + 2)) << 16 |
                   uint32_t(u8(at + 3)) << 24);
  }
  std::string sub(int64_t at, int64_t n) const { return b_.substr(size_t(at), size_t(n)); }

 private:
  const std::string& b_;
};

}  // namespace

bool read_help_bytes(const std::string& bytes, HelpSource& out, uint32_t& data_start, std::string& error) {
  out = HelpSource{};
  const Bytes f(bytes);
  const int64_t size = int64_t(bytes.size());
  int64_t start = 0;
  // The trailer mark is the first word 188 bytes from the end, and the data start is the dword
  // after it; a negative start then fails the header check below.
  if (size >= 188 && uint16_t(f.s16(size - 188)) == 0xFCFB) start = f.s32(size - 186);
  if (!f.has(start, 68)) {
    error = "too short for a help header";
    return false;
  }
  data_start = uint32_t(start);
  if (uint16_t(f.s16(start + 48)) != 0xFDFC || f.s32(start + 44) < kFormatLevel) {
    error = "not a help file (no help magic or format level below 200)";
    return false;
  }
  // The title is the header's first kTitleBytes bytes, cut at the first zero byte.
  std::string title = f.sub(start, kTitleBytes);
  while (!title.empty() && title.back() == '\0') title.pop_back();
  if (title.find('\0') != std::string::npos) title.resize(title.find('\0'));
  out.title = title;
  out.level = f.s32(start + 44);
  const int n = f.s16(start + 50);
  const int64_t index_at = f.s32(start + 58);
  const int64_t jumps_at = f.s32(start + 62);
  // Unlike the viewer, this parse refuses a file with no topics.
  if (n < 1) {
    error = "the help file has no topics";
    return false;
  }
  for (int i = 1; i <= n; ++i) {
    const std::string where = "topic " + std::to_string(i) + ": ";
    const int64_t entry = index_at + int64_t(i - 1) * 10;
    if (!f.has(entry, 10)) {
      error = where + "index entry past the end of the file";
      return false;
    }
    const int64_t at = f.s32(entry);
    if (!f.has(at, 18)) {
      error = where + "header past the end of the file";
      return false;
    }
    Topic t;
    t.left = f.u8(at);
    t.top = f.u8(at + 1);
    t.width = f.u8(at + 2);
    t.height = f.u8(at + 3);
    t.frame_style = f.s16(at + 4);
    t.frame_attr = f.u8(at + 6);
    t.text_attr = f.u8(at + 7);
    t.link_attr = f.u8(at + 8);
    t.selected_attr = f.u8(at + 9);
    const int lines = f.u8(at + 10);
    const int links = f.u8(at + 11);
    t.initial_link = f.u8(at + 12);
    t.layering = f.u8(at + 13);
    t.continued = f.u8(at + 14);
    t.history_mode = f.u8(at + 15);
    int64_t p = at + 18;
    // The links and the line table are checked together before either is read.
    if (!f.has(p, int64_t(links) * 8 + int64_t(lines) * 2)) {
      error = where + "links or line table past the end of the file";
      return false;
    }
    for (int x = 0; x < links; ++x, p += 8) {
      Link l;
      l.line = f.s16(p);
      l.column = f.s16(p + 2);
      const int j = f.s16(p + 4);
      l.extent = f.u8(p + 6);
      l.key = f.u8(p + 7);
      const int64_t jump = jumps_at + int64_t(j - 1) * 8;
      // A jump number below 1, or a jump entry past the end, gives kTargetNone instead of an
      // error.
      l.target = j >= 1 && f.has(jump, 2) ? f.s16(jump) : kTargetNone;
      t.links.push_back(l);
    }
    // Line texts follow the table back to back, with lengths from its even bytes and compression
    // flags from its odd ones.
    int64_t text = p + int64_t(lines) * 2;
    for (int k = 0; k < lines; ++k) {
      const int length = f.u8(p + 2 * k);
      const bool compressed = f.u8(p + 2 * k + 1) == 1;
      if (!f.has(text, length)) {
        error = where + "line " + std::to_string(k + 1) + " past the end of the file";
        return false;
      }
      std::string stored = f.sub(text, length);
      text += length;
      if (compressed) {
        uint8_t decoded[kMaxLineBytes];
        const int m = builder::expand_line(reinterpret_cast<const uint8_t*>(stored.data()), length, decoded,
                                           kMaxLineBytes);
        stored.assign(reinterpret_cast<const char*>(decoded), size_t(m));
      }
      t.lines.push_back(stored);
    }
    out.topics.push_back(t);
  }
  return true;
}

}  // namespace helpc
