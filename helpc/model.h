#pragma once
// A help file as the help compiler sees it: topics with their windows,
// decoded lines and links, links pointing at their targets directly (the
// jump table is made when the file is written).
#include <cstdint>
#include <string>
#include <vector>

namespace helpc {

// Link targets besides topic numbers 1..N.
inline constexpr int kTargetNone = 0;
inline constexpr int kTargetNext = -1;
inline constexpr int kTargetBack = -2;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kMaxLines = 255;
inline constexpr int kMaxLinks = 255;
// Topic numbers and link targets are signed 16-bit words.
inline constexpr int kMaxTopics = 32767;
inline constexpr int kMaxLineBytes = 154;
inline constexpr int kTitleBytes = 44;
inline constexpr int32_t kFormatLevel = 200;

struct Link {
  int line = 0;    // 1-based line of the topic
  int column = 0;  // 1-based: first highlighted cell is frame left + column
  int extent = 0;  // cells highlighted after the first
  uint8_t key = 0; // selection character, 30h..5Ah
  int target = kTargetNone;
  bool operator==(const Link&) const = default;
};

struct Topic {
  std::string label;
  int left = 3, top = 3, width = 74, height = 18;
  int frame_style = -2;
  int frame_attr = 0x1F, text_attr = 0x1F, link_attr = 0x1E, selected_attr = 0x70;
  int initial_link = 0;
  int layering = 0;
  int continued = 0;
  int history_mode = 1;
  // Decoded lines: code page 437 characters, 00h + attribute colour escapes.
  std::vector<std::string> lines;
  std::vector<Link> links;

  int right() const { return left + width + 1; }
  int bottom() const { return top + height + 1; }
};

struct HelpSource {
  std::string title;  // up to 44 bytes, in the header's free space
  int32_t level = kFormatLevel;
  std::vector<Topic> topics;
};

}  // namespace helpc
