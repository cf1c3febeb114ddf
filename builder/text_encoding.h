#pragma once
// Texts written on Linux are UTF-8; the document holds code page 437. A text
// that is valid UTF-8 and has at least one multi-byte character is converted
// character by character; any other text is code page 437 already.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/line_reader.h"

namespace builder {

// Stands for a character that code page 437 lacks.
inline constexpr uint8_t kSubstitute = '?';

// The code page 437 byte of a character in a text, or -1 when there is none.
// ASCII stays as it is. Glyphs that the set shows for the bytes with a
// meaning in a text (LF, CR, form feed, Ctrl+Z) are not given those bytes.
int text_byte_for(char32_t c);

// One UTF-8 sequence at p: its length, 0 when n bytes end inside it, -1 when
// the bytes are not UTF-8 (overlong forms, surrogates and code points past
// U+10FFFF included).
int decode_utf8(const uint8_t* p, size_t n, char32_t& c);

// Line ends in n bytes (CR, LF and CR LF each end one line); after_cr tells
// whether the byte before them was a CR, and is updated.
int64_t count_line_ends(const uint8_t* p, size_t n, bool& after_cr);

// Looks through a text, fed in pieces, for what decides its encoding; what
// follows a Ctrl+Z is not looked at.
class Utf8Scan {
 public:
  static constexpr size_t kMaxListedLines = 20;
  struct Unmapped {
    int64_t line = 0;   // 1-based
    std::string chars;  // the characters as UTF-8, each once
  };

  void feed(const uint8_t* p, size_t n);
  // Valid UTF-8 up to its end, with a multi-byte character in it.
  bool is_utf8() const { return valid_ && multibyte_ && pending_n_ == 0; }
  // Nothing more can change the answer.
  bool settled() const { return !valid_ || ended_; }
  // The lines with characters code page 437 lacks, the first kMaxListedLines
  // of them; unlisted_lines() counts the rest.
  const std::vector<Unmapped>& unmapped() const { return unmapped_; }
  int64_t unlisted_lines() const { return unlisted_; }
  // The listed line numbers leave out the line ends in the text's first
  // uncounted_bytes(); add_lines adds that count once it is known. Lines are
  // counted only in a text with characters to list, and only from where the
  // scan can still see them.
  int64_t uncounted_bytes() const { return uncounted_; }
  void add_lines(int64_t line_ends);

 private:
  void character(char32_t c, const uint8_t* bytes, int n);
  size_t ascii_run(const uint8_t* p, size_t i, size_t n);
  void start_counting(const uint8_t* piece, int64_t piece_start, bool piece_after_cr, int64_t at);

  bool valid_ = true;
  bool multibyte_ = false;
  bool ended_ = false;
  bool after_cr_ = false;
  int64_t line_ = 1;
  bool counting_ = false;  // line_ is kept from here on
  int64_t fed_ = 0;
  int64_t uncounted_ = 0;
  int64_t position_ = 0;  // characters so far
  uint8_t pending_[4] = {};
  int pending_n_ = 0;
  std::vector<Unmapped> unmapped_;
  int64_t unlisted_ = 0;
  int64_t counted_line_ = 0;  // the last line counted in unlisted_
};

// A UTF-8 text read as code page 437: each character becomes its byte or
// kSubstitute, a byte order mark at the start is dropped.
class Utf8TextSource : public ByteSource {
 public:
  explicit Utf8TextSource(ByteSource& inner) : inner_(inner) {}
  int read(uint8_t* buf, int cap) override;

 private:
  ByteSource& inner_;
  std::vector<uint8_t> in_;
  uint8_t pending_[4] = {};
  int pending_n_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

// A short text field typed or stored as UTF-8: converted when it is valid
// UTF-8 with a multi-byte character, otherwise taken as code page 437.
// unmapped gets the characters that became kSubstitute.
std::string field_to_cp437(std::string_view text, std::string* unmapped = nullptr);

// Code page 437 bytes as UTF-8: 20h-7Eh stay, the rest by their glyphs
// (00h as a space).
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace builder
