#pragma once
// The help viewer's state record for one run, the current topic's links and
// line table, and the history. Shared by the reader, the key handling and
// the drawing.
#include <array>
#include <cstddef>
#include <cstdint>

namespace help {

inline constexpr const char* kHelpFileName = "QUILLM.HLP";

// Help statuses. Positive values are file error numbers (error_number).
inline constexpr int kStatusOk = 0;
inline constexpr int kNotHelpFile = -1;     // magic or format level wrong
inline constexpr int kBadStartTopic = -2;   // starting topic 0 or above N
inline constexpr int kBadTopicHeader = -4;  // layering flag above 1, window off the screen
inline constexpr int kFileTooShort = 62;    // a record ends past the end of the file
inline constexpr int kOutOfMemory = 7;      // no working storage

// File layout: sizes and field offsets.
namespace layout {
inline constexpr int kTrailerBytes = 188;
inline constexpr int kTrailerRead = 32;
inline constexpr uint16_t kTrailerMark = 0xFCFB;
inline constexpr int kHeaderBytes = 68;
inline constexpr int kLevelOffset = 44;
inline constexpr int kMagicOffset = 48;
inline constexpr int kTopicCountOffset = 50;
inline constexpr int kIndexOffset = 58;
inline constexpr int kJumpsOffset = 62;
inline constexpr uint16_t kMagic = 0xFDFC;
inline constexpr int32_t kMinLevel = 200;
inline constexpr int kIndexEntryBytes = 10;
inline constexpr int kJumpEntryBytes = 8;
inline constexpr int kTopicHeaderBytes = 18;
inline constexpr int kLinkBytes = 8;
inline constexpr int kLineEntryBytes = 2;
inline constexpr int kMaxLines = 255;
inline constexpr int kMaxLinks = 255;
inline constexpr int kDecodeArea = 154;  // longest decoded compressed line
// Jump targets besides topic numbers.
inline constexpr int kJumpNext = -1;
inline constexpr int kJumpBack = -2;
}  // namespace layout

// The topic header, each field widened.
struct TopicFields {
  int left = 0, top = 0, width = 0, height = 0;
  int frame_style = 0;
  int frame_attr = 0, text_attr = 0, link_attr = 0, selected_attr = 0;
  int lines = 0;  // L
  int links = 0;  // K
  int initial_link = 0;
  int layering = 0;
  int continued = 0;
  int history_mode = 0;

  int bottom() const { return top + height + 1; }
  int right() const { return left + width + 1; }
};

struct LinkEntry {
  int16_t line = 0;
  int16_t column = 0;
  int16_t jump = 0;
  uint8_t extent = 0;
  uint8_t key = 0;
};

struct HistoryEntry {
  int topic = 0;
  int link = 0;
  int first_line = 0;
};

inline constexpr int kHistorySize = 64;
inline constexpr int kFarBack = -999;  // as the last shown first line: redraw all

struct ViewerState {
  uint16_t file = 0;
  bool file_open = false;
  int status = kStatusOk;
  std::array<uint8_t, layout::kHeaderBytes> header{};
  int topic_count = 0;       // N
  int32_t index_position = 0;
  int32_t jump_position = 0;

  int topic = 0;              // the topic wanted
  int topic_on_display = -1;  // -1 also: back requested; 0 forces a reload
  bool afresh = true;
  int selected = 0;
  int last_shown_link = 0;
  int history_depth = 0;
  bool history_written = false;  // entry 1 has held a place
  int first_line = 1;
  int last_shown_first_line = kFarBack;
  int key = 0;
  int32_t text_base = 0;
  bool scroll_bar = false;
  int thumb_row = 0;
  TopicFields t;

  // Index 0 unused: links and lines are numbered from 1.
  std::array<LinkEntry, 257> link{};
  // 1-based offset of line i within the line texts, negative when line i is
  // stored compressed; 0 above L + 1.
  std::array<int32_t, 258> line_offset{};
  // Entries 1 to 64; 0 is the work entry.
  std::array<HistoryEntry, kHistorySize + 1> history{};

  bool has_link(int x) const { return x >= 1 && x <= t.links; }
  // Visible with first visible line f.
  bool link_visible(int x, int f) const {
    return has_link(x) && link[size_t(x)].line >= f && link[size_t(x)].line <= f + t.height - 1;
  }
  bool link_visible(int x) const { return link_visible(x, first_line); }
};

}  // namespace help
