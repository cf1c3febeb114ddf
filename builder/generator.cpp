#include "builder/generator.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "builder/colour_codes.h"
#include "builder/help_page.h"

namespace builder {
namespace {

constexpr int kSlots = kPageLimit + 2;
constexpr int kMaxBlock = kSlots * (2 + kMaxPlain);

void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// Everything generation holds: one page, its block as written, the index.
struct Work {
  StoredLine slots[kSlots];
  uint8_t block[kMaxBlock];
  uint8_t index[(kMaxTextPages + 1) * kIndexEntrySize];
};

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
        work_(std::make_unique<Work>()) {}

  GenerateResult run();

 private:
  uint32_t position() const { return static_cast<uint32_t>(stub_length_ + written_ + 1); }
  void place(const InputPiece& piece, StoredLine& slot);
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
  uint64_t written_ = 0;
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

// Drops the margin and keeps 136 bytes. Without form-feed breaks the line's
// first form feed counts as a space; later ones stay.
void Generator::place(const InputPiece& piece, StoredLine& slot) {
  if (margin_ < 0 || margin_ >= piece.kept) {
    slot.length = 0;
    slot.compressed = false;
    return;
  }
  uint8_t text[kMaxPlain];
  const int n = std::min(piece.kept - margin_, kMaxPlain);
  std::memcpy(text, piece.bytes + margin_, static_cast<size_t>(n));
  if (!split_) {
    const auto* ff = static_cast<const uint8_t*>(
        std::memchr(piece.bytes, kFormFeed, static_cast<size_t>(piece.kept)));
    const int at = ff ? static_cast<int>(ff - piece.bytes) - margin_ : -1;
    if (at >= 0 && at < n) text[at] = ' ';
  }
  prepare_line(text, n, slot);
}

// Reads the next text page into the page buffer and finishes it; false when
// the page was dropped. The page stops at MaxLines lines, after a form feed,
// or at the end of the input or a failed read.
bool Generator::read_text_page() {
  StoredLine* slots = work_->slots;
  int count = 0;
  for (;;) {
    const InputPiece& piece = carried_ ? reader_.current() : reader_.next();
    carried_ = false;
    place(piece, slots[count++]);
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
  const StoredLine* slots = work_->slots;
  while (count > 0 && slots[count - 1].length == 0) --count;
  if (count == 0) return false;
  if (entry > kMaxTextPages) {
    result_.status = GenerateStatus::too_many_pages;
    return false;
  }
  put16(work_->index + entry * kIndexEntrySize + 4, count);
  longest_ = std::max(longest_, count);

  uint8_t* out = work_->block;
  for (int i = 0; i < count; ++i, out += 2) put16(out, slots[i].length_word());
  for (int i = 0; i < count; ++i) {
    std::memcpy(out, slots[i].bytes, static_cast<size_t>(slots[i].length));
    out += slots[i].length;
  }
  write(work_->block, static_cast<int>(out - work_->block));
  return true;
}

// A failed write outranks a failed read: it happened last.
void Generator::check_stage() {
  if (write_status_ != GenerateStatus::ok) {
    result_.status = write_status_;
    result_.error = write_error_;
  } else if (reader_.failed()) {
    result_.status = GenerateStatus::read_failed;
    result_.error = reader_.error();
  }
}

GenerateResult Generator::run() {
  settings_.set_page_count(0);

  put32(work_->index, position());
  const auto& help = help_page_lines();
  for (int i = 0; i < kHelpPageLines; ++i) {
    prepare_line(reinterpret_cast<const uint8_t*>(help[i].data()),
                 static_cast<int>(help[i].size()), work_->slots[i]);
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
  uint8_t line[kMaxPlain];
  int last = -1;  // last byte that is neither space nor zero
  for (int i = 0; i < n; ++i) {
    const uint8_t c = text[i];
    line[i] = c == 0 ? ' ' : c;
    if (line[i] != ' ') last = i;
  }
  if (last < 0) {
    out.length = 0;
    out.compressed = false;
    return;
  }
  compress_line(line, convert_colour_codes(line, last + 1), out);
}

GenerateResult generate_document(Settings& settings, uint32_t stub_length, ByteSource& input,
                                 ByteSink& output, const PageCallback& on_page) {
  Generator generator(settings, stub_length, input, output, on_page);
  return generator.run();
}

}  // namespace builder
