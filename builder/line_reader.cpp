#include "builder/line_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace builder {

LineReader::LineReader(ByteSource& source, int keep, bool split_at_form_feed)
    : source_(source), keep_(std::max(keep, 0)), line_(static_cast<size_t>(keep_)) {
  std::fill(std::begin(stop_), std::end(stop_), false);
  stop_[kCarriageReturn] = true;
  stop_[kEndOfFile] = true;
  stop_[kFormFeed] = split_at_form_feed;
  piece_.bytes = line_.data();
}

bool LineReader::fill() {
  if (chunk_pos_ < chunk_len_) return true;
  if (source_done_ || error_ != 0) return false;
  const int r = source_.read(chunk_, kChunkSize);
  if (r > 0) {
    chunk_pos_ = 0;
    chunk_len_ = std::min(r, kChunkSize);
    return true;
  }
  chunk_pos_ = chunk_len_ = 0;
  if (r == 0) {
    source_done_ = true;
  } else {
    error_ = r == INT_MIN ? INT_MAX : -r;
  }
  return false;
}

const InputPiece& LineReader::next() {
  piece_.kept = 0;
  piece_.length = 0;
  piece_.blank = true;
  piece_.ends_at_form_feed = false;
  if (error_ != 0) return piece_;
  if (!mid_line_) {
    if (skip_line_feed_) {
      skip_line_feed_ = false;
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

void LineReader::scan_piece() {
  while (fill()) {
    const uint8_t* begin = chunk_ + chunk_pos_;
    const uint8_t* end = chunk_ + chunk_len_;
    const uint8_t* p = begin;
    while (p < end && !stop_[*p]) ++p;

    const int n = static_cast<int>(p - begin);
    const int take = std::min(n, keep_ - piece_.kept);
    if (take > 0) {
      std::memcpy(line_.data() + piece_.kept, begin, static_cast<size_t>(take));
      piece_.kept += take;
    }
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
    if (p == end) continue;

    const uint8_t stop = *p;
    if (stop == kEndOfFile) {
      source_done_ = true;
      chunk_pos_ = chunk_len_;
    } else {
      ++chunk_pos_;
      if (stop == kCarriageReturn) {
        skip_line_feed_ = true;
      } else {
        piece_.ends_at_form_feed = true;
        mid_line_ = true;
      }
    }
    return;
  }
}

}  // namespace builder
