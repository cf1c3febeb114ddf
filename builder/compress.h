#pragma once
// Stored form of a document line: plain, or compressed into items that fold
// space runs, repeat runs and space+character pairs.
#include <cstdint>

namespace builder {

inline constexpr int kMaxPlain = 136;       // longest line a page holds
inline constexpr int kMaxCompressed = 128;  // longest compressed form kept

// Item start bytes of the compressed format.
inline constexpr uint8_t kPairBase = 0x80;   // 80h..FBh: space + (b - 80h)
inline constexpr uint8_t kEscape = 0xFC;     // next byte literal
inline constexpr uint8_t kRepeatRun = 0xFD;  // count, character
inline constexpr uint8_t kRepeatAlt = 0xFE;  // read like FDh, never written
inline constexpr uint8_t kSpaceRun = 0xFF;   // count

struct StoredLine {
  uint8_t bytes[kMaxPlain];
  int length = 0;
  bool compressed = false;
  // The line's length word: 0 blank, +n plain, -n compressed.
  int16_t length_word() const {
    return static_cast<int16_t>(compressed ? -length : length);
  }
};

// Which encoder compresses: the one that takes sixteen positions at a time
// (chosen by default where the processor has SSSE3) or the one that goes
// item by item. Both give the same bytes; tests run both.
enum class Encoder { best, items };

// Whether `best` means the block encoder on this processor.
bool block_encoder_available();

// line: a prepared line (not blank, no trailing spaces, colour codes
// converted). Lengths outside 0..136 are clamped.
void compress_line(const uint8_t* line, int n, StoredLine& out, Encoder encoder = Encoder::best);

// Decodes the stored bytes of a compressed line into out (at most cap
// bytes) and returns the count written. Safe on any bytes: an item cut off
// by the end of the input is ignored.
int expand_line(const uint8_t* stored, int n, uint8_t* out, int cap);

// compress_line without its copies, for writing lines straight into a page
// block; returns the count of stored bytes. It works on whole blocks of 16
// bytes: it reads up to line[n + kLinePadAfter) and may write past the stored
// bytes, up to kStoreRoom bytes at out.
inline constexpr int kLinePadAfter = 32;
inline constexpr int kStoreRoom = 2 * kMaxPlain + 32;
int store_line(const uint8_t* line, int n, uint8_t* out, bool& compressed,
               Encoder encoder = Encoder::best);

}  // namespace builder
