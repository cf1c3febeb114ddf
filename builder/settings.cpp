/*
 * Holds the 388-byte settings file image and reads and writes its fields in place at the fixed
 * offsets of layout. Numbers are little-endian and texts are space-padded to their widths. Every
 * named getter and setter goes through word, dword, text or their setters, so the byte array is
 * the only state. Free functions check two numeric ranges and tell settings files from programs
 * and texts by their first bytes.
 */
#include "builder/settings.h"

#include <algorithm>
#include <cstring>

namespace builder {

using namespace layout;

void Settings::set_defaults() {
  // Zeroing first leaves every field not set below at zero, among them ExeBaseName, the bookmarks,
  // the spare areas, the page count, the index position, the margin and the skip-menu flag; the
  // empty texts become all spaces.
  std::memset(bytes, 0, sizeof bytes);
  set_record_mark(kRecordMarkValue);
  set_document_name("");
  set_company_name("");
  set_max_lines(64);
  set_form_feed_breaks(true);
  set_mono_text_color(7);
  set_color_text_color(23);
  set_menu_background_color(6);
  set_printing_enabled(true);
  set_tsr_enabled(true);
  set_show_page_breaks(true);
  set_input_file_name("");
  set_exe_file_name("");
}

void Settings::empty_bookmarks() {
  for (int slot = 0; slot < kBookmarkCount; ++slot) set_bookmark(slot, Bookmark{});
}

void Settings::load(const uint8_t* data, size_t n) {
  std::memcpy(bytes, data, std::min(n, sizeof bytes));
}

int16_t Settings::word(int offset) const {
  // Little-endian: bytes EEh then FFh give FFEEh, read as -18.
  return static_cast<int16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

void Settings::set_word(int offset, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(v);
  bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
}

uint32_t Settings::dword(int offset) const {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

void Settings::set_dword(int offset, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

std::string Settings::text(int offset, int width) const {
  return std::string(reinterpret_cast<const char*>(bytes + offset), static_cast<size_t>(width));
}

void Settings::set_text(int offset, int width, std::string_view value) {
  // A longer value is cut at width and the rest, from n on, is filled with spaces, so an empty
  // value gives width spaces.
  const size_t n = std::min(value.size(), static_cast<size_t>(width));
  std::memcpy(bytes + offset, value.data(), n);
  std::memset(bytes + offset + n, ' ', static_cast<size_t>(width) - n);
}

std::string Settings::exe_base_name() const { return text(kExeBaseName, kExeBaseNameWidth); }
void Settings::set_exe_base_name(std::string_view v) {
  set_text(kExeBaseName, kExeBaseNameWidth, v);
}
std::string Settings::document_name() const { return text(kDocumentName, kDocumentNameWidth); }
void Settings::set_document_name(std::string_view v) {
  set_text(kDocumentName, kDocumentNameWidth, v);
}
std::string Settings::company_name() const { return text(kCompanyName, kCompanyNameWidth); }
void Settings::set_company_name(std::string_view v) {
  set_text(kCompanyName, kCompanyNameWidth, v);
}
std::string Settings::input_file_name() const { return text(kInputFileName, kNameWidth); }
void Settings::set_input_file_name(std::string_view v) { set_text(kInputFileName, kNameWidth, v); }
std::string Settings::exe_file_name() const { return text(kExeFileName, kNameWidth); }
void Settings::set_exe_file_name(std::string_view v) { set_text(kExeFileName, kNameWidth, v); }

Bookmark Settings::bookmark(int slot) const {
  // Slots are 30 bytes apart from offset 92: slot 2 starts at 152, its text runs 26 bytes, and its
  // words sit at 178 and 180.
  const int at = kBookmarks + slot * kBookmarkSize;
  return Bookmark{text(at, kBookmarkTextWidth), word(at + kBookmarkTextWidth),
                  word(at + kBookmarkTextWidth + 2)};
}

void Settings::set_bookmark(int slot, const Bookmark& b) {
  const int at = kBookmarks + slot * kBookmarkSize;
  set_text(at, kBookmarkTextWidth, b.text);
  set_word(at + kBookmarkTextWidth, b.first);
  set_word(at + kBookmarkTextWidth + 2, b.second);
}

std::string_view without_trailing_blanks(std::string_view text) {
  // Strips both spaces and zero bytes, since fixed-width fields may be space-padded or
  // zero-filled.
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return text.substr(0, n);
}

std::vector<RangeProblem> check_ranges(const Settings& settings) {
  std::vector<RangeProblem> problems;
  // report builds the message from field, value, reason and rule, e.g. MaxLines 90 is too large
  // followed by the page rule.
  auto report = [&](const char* field, int value, int low, int high, const std::string& wrong,
                    const std::string& rule) {
    problems.push_back({field, value, low, high,
                        std::string(field) + " " + std::to_string(value) + " is " + wrong + ": " + rule});
  };
  const int max_lines = settings.max_lines();
  if (max_lines < kMinMaxLines || max_lines > kMaxMaxLines) {
    report("MaxLines", max_lines, kMinMaxLines, kMaxMaxLines,
           max_lines < kMinMaxLines ? "too small" : "too large",
           "a page holds " + std::to_string(kMinMaxLines) + " to " + std::to_string(kMaxMaxLines) +
               " lines (the page buffer must take the 16-line help page)");
  }
  const int margin = settings.left_margin();
  if (margin < 0 || margin > kMaxLeftMargin) {
    report("LeftMargin", margin, 0, kMaxLeftMargin, margin < 0 ? "negative" : "too large",
           "the margin cut from each line is 0 to " + std::to_string(kMaxLeftMargin) + " characters");
  }
  // An empty list means both values are in range.
  return problems;
}

bool is_program_file(const uint8_t* head, size_t n) {
  // Compares a four-byte signature or one of two two-byte signatures, each only when n holds
  // enough bytes.
  return (n >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0) || (n >= 2 && std::memcmp(head, "MZ", 2) == 0) ||
         (n >= 2 && std::memcmp(head, "#!", 2) == 0);
}

bool is_settings_file(const uint8_t* head, size_t n, uint64_t size) {
  // An empty file counts as settings before head is looked at, so head may then hold nothing.
  if (size == 0) return true;
  // Only the first 388 bytes are examined, however many are supplied.
  n = std::min<size_t>(n, layout::kFileSize);
  if (size > kMaxSettingsFileBytes || is_program_file(head, n)) return false;
  // The record mark is stored low byte first: EEh then FFh.
  if (n >= 2 && head[0] == (uint16_t(kRecordMarkValue) & 0xFF) && head[1] == uint16_t(kRecordMarkValue) >> 8) return true;
  // Otherwise a single zero byte anywhere in those bytes decides it.
  return std::memchr(head, 0, n) != nullptr;
}

}  // namespace builder
