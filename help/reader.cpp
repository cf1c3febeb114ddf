/*
 * Reads the help file through DOS calls made on the emulated machine, each with a critical-error
 * handler hooked on INT 24h so that disk failures become help statuses instead of prompts.
 * open_help_file must run first: it fills the header fields of the shared ViewerState that
 * load_topic then uses to find a topic's index entry, header, links and line table. read_help_line
 * depends on the line_offset table and text_base that load_topic leaves in the state, and
 * read_jump depends on the jump table position taken from the header. Failures go to st_.status,
 * except a failed read, whose number waits in read_error_.
 */
#include "help/reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "builder/compress.h"
#include "pc/dos_api.h"
#include "pc/vector_hook.h"
#include "pc/file_backend.h"

namespace help {

namespace {

// Equals Reader::kWorkBytes less the 16 handler bytes, and every read is clamped to it.
constexpr uint16_t kBufferBytes = 2048;

// Fields in the file are little-endian; word_at sign-extends, so callers cast to uint16_t when
// comparing with a mark.
int16_t word_at(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }
int32_t dword_at(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Numbers for the critical errors DOS reports through INT 24h (low byte of
// DI): write-protected disk, drive not ready, anything else a device error.
int critical_error_number(uint8_t code) {
  switch (code) {
    case 0x00: return 70;
    case 0x02: return 71;
    default: return 57;
  }
}

}  // namespace

// DOS codes that have their own help number are translated; any other code is returned as it
// stands.
int error_number(uint16_t dos_error) {
  switch (dos_error) {
    case pc::doserr::kInvalidFunction: return 54;
    case pc::doserr::kFileNotFound: return 53;
    case pc::doserr::kPathNotFound: return 76;
    case pc::doserr::kTooManyOpen: return 78;
    case pc::doserr::kAccessDenied: return 75;
    case pc::doserr::kInvalidHandle: return 52;
    case pc::doserr::kInvalidDrive: return 68;
    default: return dos_error;
  }
}

// The handler routine occupies the first 16 bytes of the work area, and the transfer buffer
// follows at work + 16.
Reader::Reader(pc::Machine& m, pc::FarPtr work, ViewerState& st)
    : m_(m), handler_(work), buffer_(work + 16), st_(st) {}

uint16_t Reader::guarded(const std::function<uint16_t()>& dos_call) {
  // Cleared first so that a critical error left over from an earlier call is not blamed on this
  // one.
  critical_number_ = 0;
  // The handler records a number from DI's low byte, which callers prefer over the DOS return
  // code.
  const pc::VectorHook hook(m_, 0x24, handler_, "help INT 24h", [this](pc::Machine&, pc::Regs& r) {
    critical_number_ = critical_error_number(uint8_t(r.di));
    r.set_al(3);  // fail the call
  });
  return dos_call();
}

uint16_t Reader::open_file(std::string_view name) {
  uint16_t h = 0;
  // Read only: the viewer never writes, and an installed help file may
  // well be read-only.
  const uint16_t err = guarded([&] { return pc::dos::open(m_, name, pc::dos::kRead, h); });
  // A critical error recorded by the handler takes precedence over the DOS code, in the same order
  // that seek, read and open_help_file use.
  if (err != 0) return uint16_t(critical_number_ != 0 ? critical_number_ : error_number(err));
  st_.file = h;
  st_.file_open = true;
  return 0;
}

bool Reader::seek(int64_t position) {
  // Positions from the file arrive widened to 64 bits; anything outside what a DOS seek can take
  // is reported as a short file without calling DOS.
  if (position < 0 || position > INT32_MAX) {
    st_.status = kFileTooShort;
    return false;
  }
  uint32_t pos = 0;
  const uint16_t err =
      guarded([&] { return pc::dos::seek(m_, st_.file, pc::dos::kFromStart, int32_t(position), pos); });
  if (err != 0) {
    st_.status = critical_number_ != 0 ? critical_number_ : error_number(err);
    return false;
  }
  return true;
}

int Reader::read(uint8_t* out, int n) {
  // A negative request reads nothing and a large one stops at the 2048-byte buffer, so out needs
  // room for min(n, 2048) bytes.
  n = std::clamp(n, 0, int(kBufferBytes));
  if (n == 0) return 0;
  uint16_t got = 0;
  // DOS reads into the machine's memory, so the data passes through the buffer there and is then
  // copied out.
  const uint16_t err = guarded([&] { return pc::dos::read(m_, st_.file, buffer_, uint16_t(n), got); });
  if (err != 0) {
    // The status is left alone here; load_topic turns read_error_ into its status when a record
    // comes up short.
    read_error_ = critical_number_ != 0 ? critical_number_ : error_number(err);
    return 0;
  }
  got = std::min<uint16_t>(got, uint16_t(n));
  m_.mem.read_block(buffer_, out, got);
  return got;
}

int Reader::open_help_file(std::string_view name) {
  st_.status = kStatusOk;
  if (uint16_t e = open_file(name); e != 0) {
    st_.status = e;
    return st_.status;
  }
  uint32_t length = 0;
  // Seeking 0 bytes from the end yields the file length, which is used to locate the trailer.
  const uint16_t err = guarded([&] { return pc::dos::seek(m_, st_.file, pc::dos::kFromEnd, 0, length); });
  if (err != 0) {
    st_.status = critical_number_ != 0 ? critical_number_ : error_number(err);
    return st_.status;
  }

  int64_t start = 0;
  // The trailer sits 188 bytes before the end. When its first word is the mark, the dword after it
  // gives where the help data starts; otherwise the data starts at 0. Example: a 10000-byte file
  // is probed at 9812, and a mark there with 4096 in bytes 2 to 5 puts the header at 4096.
  if (length >= uint32_t(layout::kTrailerBytes)) {
    uint8_t trailer[layout::kTrailerRead] = {};
    if (!seek(int64_t(length) - layout::kTrailerBytes)) return st_.status;
    if (read(trailer, layout::kTrailerRead) >= 6 && uint16_t(word_at(trailer)) == layout::kTrailerMark)
      start = dword_at(trailer + 2);
  }

  // A short header keeps zeros where nothing arrived; the checks below then
  // decide, as they would for a file that is no help file at all.
  st_.header.fill(0);
  int got = 0;
  // A negative start or a failed seek leaves the header zeroed and resets the status, so the magic
  // check below reports kNotHelpFile rather than a seek error.
  if (start >= 0 && seek(start)) got = read(st_.header.data(), layout::kHeaderBytes);
  else st_.status = kStatusOk;
  const uint8_t* h = st_.header.data();
  st_.topic_count = word_at(h + layout::kTopicCountOffset);
  st_.index_position = dword_at(h + layout::kIndexOffset);
  st_.jump_position = dword_at(h + layout::kJumpsOffset);

  // Order matters: a bad starting topic is noted first, a wrong magic or level overwrites it, and
  // a short header is reported only when nothing else was.
  if (st_.topic > st_.topic_count || st_.topic <= 0) st_.status = kBadStartTopic;
  if (uint16_t(word_at(h + layout::kMagicOffset)) != layout::kMagic ||
      dword_at(h + layout::kLevelOffset) < layout::kMinLevel)
    st_.status = kNotHelpFile;
  else if (st_.status == kStatusOk && got < layout::kHeaderBytes)
    st_.status = kFileTooShort;
  return st_.status;
}

int Reader::load_topic() {
  ViewerState& s = st_;
  read_error_ = 0;
  // A record that did not arrive whole: the read's own error, if any.
  auto incomplete = [&] { return s.status = read_error_ != 0 ? read_error_ : kFileTooShort; };
  if (s.topic > s.topic_count || s.topic <= 0) s.topic = 1;

  uint8_t entry[layout::kIndexEntryBytes];
  // Index entries are 10 bytes, so topic 3's entry is at index_position + 20. Only its first
  // dword, the position of the topic header, is used.
  if (!seek(int64_t(s.index_position) + int64_t(s.topic - 1) * layout::kIndexEntryBytes)) return s.status;
  if (read(entry, sizeof entry) < int(sizeof entry)) return incomplete();
  const int64_t topic_position = dword_at(entry);

  uint8_t th[layout::kTopicHeaderBytes];
  if (!seek(topic_position)) return s.status;
  if (read(th, sizeof th) < int(sizeof th)) return incomplete();
  TopicFields t;
  t.left = th[0];
  t.top = th[1];
  t.width = th[2];
  t.height = th[3];
  t.frame_style = word_at(th + 4);
  t.frame_attr = th[6];
  t.text_attr = th[7];
  t.link_attr = th[8];
  t.selected_attr = th[9];
  t.lines = th[10];
  t.links = th[11];
  t.initial_link = th[12];
  t.layering = th[13];
  t.continued = th[14];
  t.history_mode = th[15];
  // Both checks run before s.t is replaced, so a rejected header leaves the previous topic's
  // fields in place.
  if (t.layering > 1) return s.status = kBadTopicHeader;
  // Everything the viewer draws stays on the 80 x 25 screen: the window,
  // its shadow, and the marks on its frame.
  const bool shadow = t.frame_style < 0;
  // Example: left 10 and width 60 give right 71; a shadow needs two more columns, and 73 is within
  // 80, so the check passes. Width 69 would give 80 + 2 and fail.
  if (t.left < 1 || t.top < 1 || t.width < 1 || t.height < 1 || t.right() + (shadow ? 2 : 0) > 80 ||
      t.bottom() + (shadow ? 1 : 0) > 25)
    return s.status = kBadTopicHeader;
  s.t = t;

  // Links follow the 18-byte header directly, eight bytes each, so no seek is needed; K is a byte,
  // so raw always has room.
  if (t.links > 0) {
    uint8_t raw[layout::kMaxLinks * layout::kLinkBytes];
    const int n = t.links * layout::kLinkBytes;
    if (read(raw, n) < n) return incomplete();
    for (int x = 1; x <= t.links; ++x) {
      const uint8_t* p = raw + (x - 1) * layout::kLinkBytes;
      s.link[size_t(x)] = LinkEntry{word_at(p), word_at(p + 2), word_at(p + 4), p[6], p[7]};
    }
  }

  uint8_t table[layout::kMaxLines * layout::kLineEntryBytes];
  const int n = t.lines * layout::kLineEntryBytes;
  if (n > 0 && read(table, n) < n) return incomplete();
  // line_offset is built from the 2-byte table entries, whose even byte is a length and odd byte a
  // compression flag. Entry i is the previous entry's magnitude plus line i-1's length, negated
  // when line i is compressed, and entry L+1 marks the end. Example: lengths 5 (plain) and 3
  // (compressed) give 1, -6, 9.
  s.line_offset.fill(0);
  s.line_offset[1] = 1;
  if (t.lines >= 1 && table[1] == 1) s.line_offset[1] = -1;
  for (int i = 2; i <= 256; ++i) {
    if (i > t.lines + 1) {
      s.line_offset[size_t(i)] = 0;
      continue;
    }
    const int32_t value = std::abs(s.line_offset[size_t(i - 1)]) + table[(i - 2) * 2];
    const bool compressed = i <= t.lines && table[(i - 1) * 2 + 1] == 1;
    s.line_offset[size_t(i)] = compressed ? -value : value;
  }

  // When afresh is false, the selected link and first line already in the state are kept.
  if (s.afresh) {
    s.selected = t.initial_link;
    s.first_line = 1;
  }
  // The text begins after the header, the links and the line table; one is subtracted because line
  // offsets are 1-based, so text_base + 1 is the first text byte.
  const int64_t base = topic_position + layout::kTopicHeaderBytes + t.links * layout::kLinkBytes + n - 1;
  if (base > INT32_MAX) return s.status = kFileTooShort;
  s.text_base = int32_t(base);
  // kFarBack and link 0 make draw_text and update_highlight repaint everything for the new topic.
  s.last_shown_first_line = kFarBack;
  s.last_shown_link = 0;
  return s.status;
}

std::string Reader::read_help_line(int i) {
  const ViewerState& s = st_;
  if (i < 1 || i > s.t.lines) return {};
  // A line's length is the gap between its offset and the next one's, ignoring the compression
  // signs.
  const int32_t at = std::abs(s.line_offset[size_t(i)]);
  const int32_t length = std::abs(s.line_offset[size_t(i + 1)]) - at;
  if (length <= 0) return {};
  uint8_t stored[256];
  if (!seek(int64_t(s.text_base) + at)) return {};
  // At most 255 stored bytes are read; a short read just gives fewer bytes to show or decode.
  const int got = read(stored, std::min<int32_t>(length, 255));
  if (s.line_offset[size_t(i)] >= 0) return std::string(reinterpret_cast<char*>(stored), size_t(got));
  // Whatever would decode past the decoding area is dropped.
  uint8_t out[layout::kDecodeArea];
  const int n = builder::expand_line(stored, got, out, layout::kDecodeArea);
  return std::string(reinterpret_cast<char*>(out), size_t(n));
}

int Reader::read_jump(int j) {
  // The status is restored whatever happens, so a failed seek or read here never ends the viewer's
  // loop.
  const int saved = st_.status;
  uint8_t entry[layout::kJumpEntryBytes];
  int target = 0;
  if (j >= 1 && seek(int64_t(st_.jump_position) + int64_t(j - 1) * layout::kJumpEntryBytes) &&
      read(entry, sizeof entry) == int(sizeof entry))
    target = word_at(entry);
  // An unreadable entry is a link without a target, not a failure.
  st_.status = saved;
  return target;
}

void Reader::close() {
  if (!st_.file_open) return;
  guarded([&] { return pc::dos::close(m_, st_.file); });
  st_.file_open = false;
}

}  // namespace help
