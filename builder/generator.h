#pragma once
// Generation of everything a document program holds after the viewer stub:
// the help page, the text pages, the page index and the settings record.
#include <cstdint>
#include <functional>

#include "builder/compress.h"
#include "builder/line_reader.h"
#include "builder/settings.h"

namespace builder {

// Where the document program's bytes go, one page block per call.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes n bytes; returns n, fewer when the medium is full, or
  // -(error number) when the write failed.
  virtual int write(const uint8_t* data, int n) = 0;
  // A buffer of at least `size` bytes that stays the sink's own, where page
  // blocks may be put together and written from without a copy; nullptr when
  // the sink has none.
  virtual uint8_t* block_buffer(int size) {
    (void)size;
    return nullptr;
  }
};

inline constexpr int kMaxTextPages = 4096;
inline constexpr int kIndexEntrySize = 6;
inline constexpr int kPageLimit = 80;  // MaxLines is clamped to 1..80

enum class GenerateStatus {
  ok,
  read_failed,     // error: the source's error number
  write_failed,    // error: the sink's error number
  short_write,     // the sink took fewer bytes than asked: disk full
  too_many_pages,  // a text page beyond 4096 was to be written
  text_too_long,   // the input goes on past kMaxInputBytes
};

struct GenerateResult {
  GenerateStatus status = GenerateStatus::ok;
  int error = 0;
  int page_count = 0;  // text pages written
};

using PageCallback = std::function<void(int page_number)>;

// Writes the help page, the text pages read from input, the page index and
// the settings record to output, and fills PageCount, IndexPosition and
// MaxLines of settings on the way. stub_length is the viewer stub's size:
// stored positions are file offsets + 1. on_page is called as the reading
// of each text page starts.
//
// A failed read finishes and writes the current page, then stops; a failed
// write is noticed after the page (or the index and record) and stops; after
// a failure nothing more is written. MaxLines is expected in 14..80 (see
// check_ranges) and is clamped to 1..80; any LeftMargin is honoured.
GenerateResult generate_document(Settings& settings, uint32_t stub_length, ByteSource& input,
                                 ByteSink& output, const PageCallback& on_page = nullptr);

// True for an empty text or one of only spaces and zero bytes.
bool is_blank(const uint8_t* text, int n);

// Makes the stored form of one page line of at most 136 bytes: a blank line
// gives length word 0; any other has its zero bytes turned into spaces, its
// trailing spaces removed, its colour codes converted and is compressed.
void prepare_line(const uint8_t* text, int n, StoredLine& out);


}  // namespace builder
