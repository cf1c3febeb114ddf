/*
 * Splits the input into pieces while holding at most one chunk plus keep_ bytes of a line. fill()
 * pulls chunks through read_in_place. next() resets the piece, takes an LF pending after a CR and
 * detects the input's end. scan_piece() then uses find_stop to walk to the next line end across as
 * many chunks as the line spans. chunk_pos_, skip_line_feed_, mid_line_ and error_ carry state
 * between calls.
 */
#include "builder/line_reader.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace builder {

LineReader::LineReader(ByteSource& source, int keep, bool split_at_form_feed, int64_t max_bytes)
    : source_(source),
      keep_(std::max(keep, 0)),
      split_(split_at_form_feed),
      max_bytes_(max_bytes),
      line_(static_cast<size_t>(keep_) + kPieceReadAhead) {
  // find_stop may load bytes past the chunk's end, so the read-ahead room starts zeroed rather
  // than undefined.
  std::fill(std::begin(buffer_), std::end(buffer_), 0);
  chunk_ = buffer_;
  piece_.bytes = line_.data();
}

bool LineReader::fill() {
  if (chunk_pos_ < chunk_len_) return true;
  if (source_done_ || error_ != 0) return false;
  // The limit is checked before each read, so it fires on the first fill after max_bytes_ have
  // been taken, whether or not the source has more.
  if (read_bytes_ >= max_bytes_) {
    chunk_pos_ = chunk_len_ = 0;
    error_ = kTooLong;
    return false;
  }
  const int r = source_.read_in_place(buffer_, kChunkSize, chunk_);
  if (r > 0) {
    chunk_pos_ = 0;
    chunk_len_ = std::min(r, kChunkSize);
    read_bytes_ += chunk_len_;
    return true;
  }
  chunk_pos_ = chunk_len_ = 0;
  if (r == 0) {
    source_done_ = true;
  } else {
    // Negating INT_MIN would overflow, so it maps to INT_MAX. A positive error also never equals
    // kTooLong.
    error_ = r == INT_MIN ? INT_MAX : -r;
  }
  return false;
}

const InputPiece& LineReader::next() {
  piece_.bytes = line_.data();
  piece_.kept = 0;
  piece_.length = 0;
  piece_.blank = true;
  piece_.clean = true;
  piece_.ends_at_form_feed = false;
  if (error_ != 0) return piece_;
  // After a form-feed split the rest of the same line follows without end checks; at the input's
  // end that rest is an empty piece.
  if (!mid_line_) {
    if (skip_line_feed_) {
      skip_line_feed_ = false;
      // fill may fetch the next chunk here, so an LF that opens a new chunk still pairs with the
      // CR before it.
      if (fill() && chunk_[chunk_pos_] == kLineFeed) ++chunk_pos_;
    }
    if (!fill() || chunk_[chunk_pos_] == kEndOfFile) {
      if (error_ == 0) {
        source_done_ = true;
        chunk_pos_ = chunk_len_;
        ended_ = true;
      }
      return piece_;
    }
  }
  mid_line_ = false;
  scan_piece();
  return piece_;
}

// The first byte in [p, end) that ends a piece, or end; marked tells whether
// a byte before it is one that storing a line changes. The chunk's read-ahead
// room lets the last block be loaded whole.
const uint8_t* LineReader::find_stop(const uint8_t* p, const uint8_t* end, bool& marked) const {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i eof = _mm_set1_epi8(static_cast<char>(kEndOfFile));
  const __m128i ff = _mm_set1_epi8(static_cast<char>(kFormFeed));
  const __m128i tilde = _mm_set1_epi8('~');
  const __m128i zero = _mm_setzero_si128();
  __m128i marks = zero;
  for (; p < end; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i is_ff = _mm_cmpeq_epi8(v, ff);
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, eof));
    __m128i mark = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, tilde));
    if (split_) {
      hit = _mm_or_si128(hit, is_ff);
    } else {
      mark = _mm_or_si128(mark, is_ff);
    }
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(hit));
    // With stops 0x20 (ctz 5), upto is 5 and the mask 0x1F keeps marks of bytes 0..4 only. Without
    // a stop in a short tail, bytes beyond end are ignored.
    if (stops != 0 || end - p < 16) {
      // Only what lies before the stop and the chunk's end counts.
      const int upto = static_cast<int>(std::min<std::ptrdiff_t>(stops != 0 ? __builtin_ctz(stops) : 16, end - p));
      marked = _mm_movemask_epi8(marks) != 0 ||
               (static_cast<uint32_t>(_mm_movemask_epi8(mark)) & ((1u << upto) - 1)) != 0;
      return p + upto;
    }
    marks = _mm_or_si128(marks, mark);
  }
  marked = _mm_movemask_epi8(marks) != 0;
  return end;
#else
  marked = false;
  for (; p < end; ++p) {
    if (*p == kCarriageReturn || *p == kLineFeed || *p == kEndOfFile || (split_ && *p == kFormFeed)) break;
    if (*p == 0 || *p == '~' || *p == kFormFeed) marked = true;
  }
  return p;
#endif
}

void LineReader::scan_piece() {
  bool first = true;
  while (fill()) {
    const uint8_t* begin = chunk_ + chunk_pos_;
    const uint8_t* end = chunk_ + chunk_len_;
    bool marked = false;
    const uint8_t* p = find_stop(begin, end, marked);
    if (marked) piece_.clean = false;

    const int n = static_cast<int>(p - begin);
    // A piece ending in the chunk it starts in is handed out in place. Otherwise its parts are
    // copied into line_ until keep_ bytes are held.
    if (first && p < end) {
      piece_.bytes = begin;
      piece_.kept = std::min(n, keep_);
    } else {
      const int take = std::min(n, keep_ - piece_.kept);
      if (take > 0) {
        std::memcpy(line_.data() + piece_.kept, begin, static_cast<size_t>(take));
        piece_.kept += take;
      }
    }
    first = false;
    // Blankness covers the whole piece, not only its kept bytes.
    if (piece_.blank) {
      for (const uint8_t* q = begin; q < p; ++q) {
        if (*q != ' ' && *q != 0) {
          piece_.blank = false;
          break;
        }
      }
    }
    piece_.length += n;
    chunk_pos_ += n;
    // No stop in this chunk: refill and go on with the same piece. At the source's end the loop
    // exits and the piece ends without a line end.
    if (p == end) continue;

    const uint8_t stop = *p;
    if (stop == kEndOfFile) {
      source_done_ = true;
      chunk_pos_ = chunk_len_;
    } else {
      ++chunk_pos_;
      if (stop == kCarriageReturn) {
        skip_line_feed_ = true;
      } else if (stop != kLineFeed) {
        piece_.ends_at_form_feed = true;
        mid_line_ = true;
      }
    }
    return;
  }
}

}  // namespace builder
