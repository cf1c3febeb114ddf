#include "builder/generator.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "builder/colour_codes.h"
#include "builder/help_page.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace builder {
namespace {

constexpr int kSlots = kPageLimit + 2;
// A page block is assembled with its texts at kWordsRoom; the length words go
// right before them once the line count is known.
constexpr int kWordsRoom = 2 * kSlots;
constexpr int kMaxBlock = kWordsRoom + kSlots * kMaxPlain + kStoreRoom;
// A line being prepared, with room for the encoder's read-ahead.
constexpr int kLineRoom = kMaxPlain + 16 + kLinePadAfter;

void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// Everything generation holds: one page, its block as written, the index.
struct Work {
  int16_t words[kSlots];
  uint8_t block[kMaxBlock];
  uint8_t line[kLineRoom];
  uint8_t index[(kMaxTextPages + 1) * kIndexEntrySize];
};

constexpr int kNone = kMaxPlain;

// Copies text[0..n) (n at most 136, readable up to text[n + 16)) to line with
// its zero bytes turned into spaces. Returns the length without trailing
// spaces; finds the first "~" and the first form feed (kNone when missing).
int copy_line(const uint8_t* text, int n, uint8_t* line, int& tilde, int& form_feed) {
  int last = -1;
  tilde = form_feed = kNone;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  for (int k = 0; k < n; k += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
    v = _mm_or_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), space));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + k), v);
    const uint32_t valid = n - k >= 16 ? 0xFFFF : (1u << (n - k)) - 1;
    const uint32_t kept = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space))) & valid;
    if (kept == 0) continue;
    last = k + 31 - __builtin_clz(kept);
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kColourMark)),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8(kFormFeed)));
    if ((_mm_movemask_epi8(marks) & valid) == 0) continue;
    for (int j = k; j < k + 16 && j < n; ++j) {
      if (line[j] == kColourMark) tilde = std::min(tilde, j);
      if (line[j] == kFormFeed) form_feed = std::min(form_feed, j);
    }
  }
#else
  for (int k = 0; k < n; ++k) {
    const uint8_t c = text[k] == 0 ? ' ' : text[k];
    line[k] = c;
    if (c != ' ') last = k;
    if (c == kColourMark) tilde = std::min(tilde, k);
    if (c == kFormFeed) form_feed = std::min(form_feed, k);
  }
#endif
  return last + 1;
}

// Stores a prepared line at out and returns its length word; stored gets
// the byte count. A blank line stores nothing.
int store_prepared(const uint8_t* line, int len, uint8_t* out, int& stored) {
  stored = 0;
  if (len == 0) return 0;
  bool compressed = false;
  stored = store_line(line, len, out, compressed);
  return compressed ? -stored : stored;
}

// Stores a line of at most 136 bytes (readable up to text[n + 16)) at out the
// way a page keeps it and returns its length word; stored gets the byte
// count. A blank line stores nothing. With form_feed_as_space the line's
// first form feed counts as a space.
int store_text(const uint8_t* text, int n, bool form_feed_as_space, uint8_t* line, uint8_t* out,
               int& stored) {
  int tilde = kNone;
  int form_feed = kNone;
  int len = copy_line(text, n, line, tilde, form_feed);
  if (form_feed_as_space && form_feed < len) {
    line[form_feed] = ' ';
    while (len > 0 && line[len - 1] == ' ') --len;
  }
  // Conversion only starts at the first "~"; what lies before stays.
  if (tilde < len) len = tilde + convert_colour_codes(line + tilde, len - tilde);
  return store_prepared(line, len, out, stored);
}

class Generator {
 public:
  Generator(Settings& settings, uint32_t stub_length, ByteSource& input, ByteSink& output,
            const PageCallback& on_page)
      : settings_(settings),
        stub_length_(stub_length),
        output_(output),
        on_page_(on_page),
        line_limit_(std::clamp<int>(settings.max_lines(), 1, kPageLimit)),
        margin_(settings.left_margin()),
        split_(settings.form_feed_breaks()),
        reader_(input, margin_ < 0 ? 0 : margin_ + kMaxPlain, split_),
        work_(std::make_unique<Work>()),
        block_(output.block_buffer(kMaxBlock)) {
    if (block_ == nullptr) block_ = work_->block;
  }

  GenerateResult run();

 private:
  uint32_t position() const { return static_cast<uint32_t>(stub_length_ + written_ + 1); }
  void place(const InputPiece& piece, int slot);
  bool read_text_page();
  bool finish_page(int entry, int count);
  void write(const uint8_t* data, int n);
  bool stopped() const { return result_.status != GenerateStatus::ok; }
  void check_stage();

  Settings& settings_;
  uint32_t stub_length_;
  ByteSink& output_;
  const PageCallback& on_page_;
  int line_limit_;
  int margin_;
  bool split_;
  LineReader reader_;
  std::unique_ptr<Work> work_;
  uint8_t* block_;  // where page blocks are put together
  uint64_t written_ = 0;
  int text_length_ = 0;  // bytes of the current page's texts
  int page_count_ = 0;
  int longest_ = 0;
  bool carried_ = false;  // the reader's current piece begins the next page
  GenerateResult result_;
  GenerateStatus write_status_ = GenerateStatus::ok;
  int write_error_ = 0;
};

void Generator::write(const uint8_t* data, int n) {
  if (write_status_ != GenerateStatus::ok) return;
  const int r = output_.write(data, n);
  if (r < 0) {
    write_status_ = GenerateStatus::write_failed;
    write_error_ = -r;
  } else if (r < n) {
    write_status_ = GenerateStatus::short_write;
  } else {
    written_ += static_cast<uint64_t>(n);
  }
}

// Drops the margin, keeps 136 bytes and stores the line into the page block.
// Without form-feed breaks the line's first form feed counts as a space (if it
// lies in the margin, none does); later ones stay.
void Generator::place(const InputPiece& piece, int slot) {
  Work& w = *work_;
  int stored = 0;
  if (margin_ < 0 || margin_ >= piece.kept) {
    w.words[slot] = 0;
    return;
  }
  const uint8_t* text = piece.bytes + margin_;
  const int n = std::min(piece.kept - margin_, kMaxPlain);
  uint8_t* out = block_ + kWordsRoom + text_length_;
  if (piece.clean) {
    // Nothing to convert: the line is encoded where the reader holds it.
    int len = n;
    while (len > 0 && text[len - 1] == ' ') --len;
    w.words[slot] = static_cast<int16_t>(store_prepared(text, len, out, stored));
  } else {
    const bool form_feed_as_space =
        !split_ && (margin_ == 0 || std::memchr(piece.bytes, kFormFeed, static_cast<size_t>(margin_)) == nullptr);
    w.words[slot] = static_cast<int16_t>(store_text(text, n, form_feed_as_space, w.line, out, stored));
  }
  text_length_ += stored;
}

// Reads the next text page into the page buffer and finishes it; false when
// the page was dropped. The page stops at MaxLines lines, after a form feed,
// or at the end of the input or a failed read.
bool Generator::read_text_page() {
  int count = 0;
  text_length_ = 0;
  for (;;) {
    const InputPiece& piece = carried_ ? reader_.current() : reader_.next();
    carried_ = false;
    place(piece, count++);
    bool form_feed = false;
    if (piece.ends_at_form_feed) {
      form_feed = true;
      // The rest of the line is carried to the next page unless it is blank
      // up to the line end.
      const InputPiece& rest = reader_.next();
      carried_ = rest.ends_at_form_feed || !rest.blank;
    }
    if (count >= line_limit_ || form_feed || reader_.ended() || reader_.failed()) break;
  }
  return finish_page(page_count_, count);
}

// Drops trailing blank lines and writes the page block. Returns false when
// nothing was left to write.
bool Generator::finish_page(int entry, int count) {
  const int16_t* words = work_->words;
  while (count > 0 && words[count - 1] == 0) --count;
  if (count == 0) return false;
  if (entry > kMaxTextPages) {
    result_.status = GenerateStatus::too_many_pages;
    return false;
  }
  put16(work_->index + entry * kIndexEntrySize + 4, count);
  longest_ = std::max(longest_, count);

  uint8_t* start = block_ + kWordsRoom - 2 * count;
  for (int i = 0; i < count; ++i) put16(start + 2 * i, words[i]);
  write(start, 2 * count + text_length_);
  return true;
}

// A failed write outranks a failed read: it happened last.
void Generator::check_stage() {
  if (write_status_ != GenerateStatus::ok) {
    result_.status = write_status_;
    result_.error = write_error_;
  } else if (reader_.too_long()) {
    result_.status = GenerateStatus::text_too_long;
  } else if (reader_.failed()) {
    result_.status = GenerateStatus::read_failed;
    result_.error = reader_.error();
  }
}

GenerateResult Generator::run() {
  settings_.set_page_count(0);

  put32(work_->index, position());
  const auto& help = help_page_lines();
  text_length_ = 0;
  for (int i = 0; i < kHelpPageLines; ++i) {
    uint8_t text[kMaxPlain + 16] = {};
    const int n = std::min(static_cast<int>(help[i].size()), kMaxPlain);
    std::memcpy(text, help[i].data(), static_cast<size_t>(n));
    int stored = 0;
    work_->words[i] = static_cast<int16_t>(
        store_text(text, n, false, work_->line, block_ + kWordsRoom + text_length_, stored));
    text_length_ += stored;
  }
  finish_page(0, kHelpPageLines);
  check_stage();

  while (!stopped() && (!reader_.ended() || carried_)) {
    ++page_count_;
    if (page_count_ <= kMaxTextPages) {
      put32(work_->index + page_count_ * kIndexEntrySize, position());
      settings_.set_page_count(static_cast<int16_t>(page_count_));
    }
    if (on_page_) on_page_(page_count_);
    if (!read_text_page() && !stopped()) {
      --page_count_;
      settings_.set_page_count(static_cast<int16_t>(page_count_));
    }
    if (!stopped()) check_stage();
  }
  result_.page_count = std::min(page_count_, kMaxTextPages);
  if (stopped()) return result_;

  settings_.set_index_position(position());
  write(work_->index, (page_count_ + 1) * kIndexEntrySize);
  settings_.set_max_lines(static_cast<int16_t>(longest_));
  write(settings_.record(), layout::kRecordSize);
  check_stage();
  return result_;
}

}  // namespace

bool is_blank(const uint8_t* text, int n) {
  for (int i = 0; i < n; ++i) {
    if (text[i] != ' ' && text[i] != 0) return false;
  }
  return true;
}

void prepare_line(const uint8_t* text, int n, StoredLine& out) {
  n = std::clamp(n, 0, kMaxPlain);
  uint8_t padded[kMaxPlain + 16] = {};
  std::memcpy(padded, text, static_cast<size_t>(n));
  uint8_t line[kLineRoom] = {};
  uint8_t stored[kStoreRoom];
  const int word = store_text(padded, n, false, line, stored, out.length);
  out.compressed = word < 0;
  std::memcpy(out.bytes, stored, static_cast<size_t>(out.length));
}

GenerateResult generate_document(Settings& settings, uint32_t stub_length, ByteSource& input,
                                 ByteSink& output, const PageCallback& on_page) {
  Generator generator(settings, stub_length, input, output, on_page);
  return generator.run();
}

}  // namespace builder
