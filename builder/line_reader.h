#pragma once
// Reads the input text line by line with a fixed amount of memory, however
// long its lines are.
#include <cstdint>
#include <vector>

namespace builder {

// Bytes after a chunk of input, and after the kept bytes of a piece, that may
// be read (whatever they hold), so that they can be taken in whole blocks.
inline constexpr int kPieceReadAhead = 32;

// Where input bytes come from, one chunk per call.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills buf with up to cap bytes; returns the count (> 0), 0 at the end of
  // the input, or -(error number) when the read failed.
  virtual int read(uint8_t* buf, int cap) = 0;
  // Like read, for a source that holds the bytes anyway: data gets where they
  // are (with kPieceReadAhead readable bytes after them), and they stay there
  // until the next call. Unless overridden they are read into buf.
  virtual int read_in_place(uint8_t* buf, int cap, const uint8_t*& data) {
    data = buf;
    return read(buf, cap);
  }
};

inline constexpr uint8_t kCarriageReturn = 0x0D;
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kFormFeed = 0x0C;
inline constexpr uint8_t kEndOfFile = 0x1A;  // Ctrl+Z

// A line, or with form-feed splitting the part of a line up to its next form
// feed. Only its first bytes are held; generation never looks further.
struct InputPiece {
  const uint8_t* bytes = nullptr;
  int kept = 0;            // min(length, keep)
  int64_t length = 0;      // length in the input
  bool blank = true;       // empty or only spaces and zero bytes, all of it
  // Holds none of the bytes that storing a line changes: zero bytes, "~",
  // and without form-feed splitting form feeds.
  bool clean = true;
  bool ends_at_form_feed = false;
};

// Line rules: a line ends at CR or at LF; an LF right after a CR belongs to
// that line end, so CR LF, LF and CR texts read alike; Ctrl+Z ends the input
// like its physical end; the last line needs no line end. A read that starts
// at the end of the input gives an empty line and marks the input ended.
//
// An input longer than kMaxInputBytes fails (too_long()): a device that never
// ends, such as /dev/zero, would otherwise be read for ever.
//
// With split_at_form_feed, a form feed ends a piece; the next call goes on
// with the rest of the same line (which may be empty). Generation needs no
// more: the carried text after a form feed is that rest, and it is processed
// exactly like the piece before it, so holding the first `keep` bytes of
// every piece reproduces whatever the whole line would give.
inline constexpr int64_t kMaxInputBytes = int64_t(256) << 20;

class LineReader {
 public:
  static constexpr int kChunkSize = 32768;
  // error() of an input beyond kMaxInputBytes.
  static constexpr int kTooLong = -1;

  // keep: bytes held per piece (negative counts as 0); max_bytes: how much
  // input is read at most.
  LineReader(ByteSource& source, int keep, bool split_at_form_feed, int64_t max_bytes = kMaxInputBytes);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the next piece; the returned piece lives until the next call.
  const InputPiece& next();
  const InputPiece& current() const { return piece_; }

  bool ended() const { return ended_; }
  bool failed() const { return error_ != 0; }
  bool too_long() const { return error_ == kTooLong; }
  int error() const { return error_; }

 private:
  bool fill();
  void scan_piece();
  const uint8_t* find_stop(const uint8_t* p, const uint8_t* end, bool& marked) const;

  ByteSource& source_;
  int keep_;
  bool split_;
  // Pieces that lie whole in the chunk are handed out in place.
  const uint8_t* chunk_ = nullptr;
  uint8_t buffer_[kChunkSize + kPieceReadAhead];
  int chunk_pos_ = 0;
  int chunk_len_ = 0;
  bool source_done_ = false;  // physical end or Ctrl+Z seen
  int64_t read_bytes_ = 0;
  int64_t max_bytes_;
  bool skip_line_feed_ = false;
  bool mid_line_ = false;
  bool ended_ = false;
  int error_ = 0;
  std::vector<uint8_t> line_;
  InputPiece piece_;
};

}  // namespace builder
