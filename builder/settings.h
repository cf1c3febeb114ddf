#pragma once
// The settings record (318 bytes) that describes one document, and the
// settings file image: the record followed by the input and document program
// names (388 bytes). All numbers little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace builder {

// The product banner every program of the builder shows.
inline constexpr const char* kBanner = "Quillmere v2.1";

namespace layout {
inline constexpr int kRecordMark = 0;
inline constexpr int kExeBaseName = 2;
inline constexpr int kExeBaseNameWidth = 12;
inline constexpr int kDocumentName = 14;
inline constexpr int kDocumentNameWidth = 39;
inline constexpr int kCompanyName = 53;
inline constexpr int kCompanyNameWidth = 35;
inline constexpr int kSpareAfterCompanyName = 88;  // 4 bytes carried along
inline constexpr int kBookmarks = 92;
inline constexpr int kBookmarkCount = 5;
inline constexpr int kBookmarkSize = 30;
inline constexpr int kBookmarkTextWidth = 26;
inline constexpr int kSpareAfterBookmarks = 242;  // 48 bytes carried along
inline constexpr int kIndexPosition = 290;  // 32-bit
inline constexpr int kPageCount = 294;
inline constexpr int kMaxLines = 296;
inline constexpr int kFormFeedBreaks = 298;
inline constexpr int kLeftMargin = 300;
inline constexpr int kMonoTextColor = 302;
inline constexpr int kColorTextColor = 304;
inline constexpr int kSpareAfterColorText = 306;  // 16-bit carried along
inline constexpr int kMenuBackgroundColor = 308;
inline constexpr int kSkipMenu = 310;
inline constexpr int kPrintingEnabled = 312;
inline constexpr int kTsrEnabled = 314;
inline constexpr int kShowPageBreaks = 316;
inline constexpr int kRecordSize = 318;
inline constexpr int kNameWidth = 35;
inline constexpr int kInputFileName = 318;
inline constexpr int kExeFileName = 353;
inline constexpr int kFileSize = 388;

static_assert(kDocumentName == kExeBaseName + kExeBaseNameWidth);
static_assert(kCompanyName == kDocumentName + kDocumentNameWidth);
static_assert(kSpareAfterCompanyName == kCompanyName + kCompanyNameWidth);
static_assert(kBookmarks == kSpareAfterCompanyName + 4);
static_assert(kBookmarkTextWidth + 4 == kBookmarkSize);
static_assert(kSpareAfterBookmarks == kBookmarks + kBookmarkCount * kBookmarkSize);
static_assert(kIndexPosition == kSpareAfterBookmarks + 48);
static_assert(kPageCount == kIndexPosition + 4);
static_assert(kShowPageBreaks + 2 == kRecordSize && kRecordSize == 318);
static_assert(kInputFileName == kRecordSize && kInputFileName == 318);
static_assert(kExeFileName == kInputFileName + kNameWidth && kExeFileName == 353);
static_assert(kFileSize == kExeFileName + kNameWidth && kFileSize == 388);
}  // namespace layout

inline constexpr int16_t kRecordMarkValue = -18;  // FFEEh

struct Bookmark {
  std::string text;  // 26 characters
  int16_t first = 0;
  int16_t second = 0;
};

// The settings file image; its first 318 bytes are the settings record.
// Flags read as on when nonzero and are written as -1 or 0.
class Settings {
 public:
  uint8_t bytes[layout::kFileSize] = {};

  void set_defaults();
  // Gives every bookmark slot a text of 26 spaces and two zero words.
  void empty_bookmarks();
  // Takes the first min(n, 388) bytes; the rest keeps its current value.
  void load(const uint8_t* data, size_t n);
  const uint8_t* record() const { return bytes; }

  int16_t word(int offset) const;
  void set_word(int offset, int16_t value);
  uint32_t dword(int offset) const;
  void set_dword(int offset, uint32_t value);
  // A fixed-width text field, padding included.
  std::string text(int offset, int width) const;
  // Pads with spaces, cuts at the width.
  void set_text(int offset, int width, std::string_view value);

  int16_t record_mark() const { return word(layout::kRecordMark); }
  void set_record_mark(int16_t v) { set_word(layout::kRecordMark, v); }
  std::string exe_base_name() const;
  void set_exe_base_name(std::string_view v);
  std::string document_name() const;
  void set_document_name(std::string_view v);
  std::string company_name() const;
  void set_company_name(std::string_view v);
  Bookmark bookmark(int slot) const;  // slot 0..4
  void set_bookmark(int slot, const Bookmark& b);
  uint32_t index_position() const { return dword(layout::kIndexPosition); }
  void set_index_position(uint32_t v) { set_dword(layout::kIndexPosition, v); }
  int16_t page_count() const { return word(layout::kPageCount); }
  void set_page_count(int16_t v) { set_word(layout::kPageCount, v); }
  int16_t max_lines() const { return word(layout::kMaxLines); }
  void set_max_lines(int16_t v) { set_word(layout::kMaxLines, v); }
  bool form_feed_breaks() const { return word(layout::kFormFeedBreaks) != 0; }
  void set_form_feed_breaks(bool on) { set_flag(layout::kFormFeedBreaks, on); }
  int16_t left_margin() const { return word(layout::kLeftMargin); }
  void set_left_margin(int16_t v) { set_word(layout::kLeftMargin, v); }
  int16_t mono_text_color() const { return word(layout::kMonoTextColor); }
  void set_mono_text_color(int16_t v) { set_word(layout::kMonoTextColor, v); }
  int16_t color_text_color() const { return word(layout::kColorTextColor); }
  void set_color_text_color(int16_t v) { set_word(layout::kColorTextColor, v); }
  int16_t menu_background_color() const { return word(layout::kMenuBackgroundColor); }
  void set_menu_background_color(int16_t v) { set_word(layout::kMenuBackgroundColor, v); }
  bool skip_menu() const { return word(layout::kSkipMenu) != 0; }
  void set_skip_menu(bool on) { set_flag(layout::kSkipMenu, on); }
  bool printing_enabled() const { return word(layout::kPrintingEnabled) != 0; }
  void set_printing_enabled(bool on) { set_flag(layout::kPrintingEnabled, on); }
  bool tsr_enabled() const { return word(layout::kTsrEnabled) != 0; }
  void set_tsr_enabled(bool on) { set_flag(layout::kTsrEnabled, on); }
  bool show_page_breaks() const { return word(layout::kShowPageBreaks) != 0; }
  void set_show_page_breaks(bool on) { set_flag(layout::kShowPageBreaks, on); }
  std::string input_file_name() const;
  void set_input_file_name(std::string_view v);
  std::string exe_file_name() const;
  void set_exe_file_name(std::string_view v);

 private:
  void set_flag(int offset, bool on) { set_word(offset, on ? -1 : 0); }
};

// Whether a file is a settings file, from its size and its first bytes (at
// least min(size, 388) of them): an empty file, one that starts with the
// record mark FFEEh, or one with a zero byte among its first 388 bytes. A
// settings record always has zero bytes (its unused areas, flags that are
// off) unless it starts with the mark; a text has neither. A program (a
// document program among them) or a file over 1 MiB never is one.
inline constexpr uint64_t kMaxSettingsFileBytes = uint64_t(1) << 20;
bool is_settings_file(const uint8_t* head, size_t n, uint64_t size);
// A Linux or DOS executable, or a script: never a text nor settings.
bool is_program_file(const uint8_t* head, size_t n);

// A text without its trailing spaces and zero bytes, as a name is used.
std::string_view without_trailing_blanks(std::string_view text);

// A value that a settings file can hold but generation cannot honour
// sensibly; the caller decides whether to reject or correct it.
struct RangeProblem {
  const char* field;  // record field name, e.g. "MaxLines"
  int value;
  int low;  // the accepted range
  int high;
  std::string message;
};

inline constexpr int kMinMaxLines = 14;  // the 16-line help page needs 14 + 2 slots
inline constexpr int kMaxMaxLines = 80;
inline constexpr int kMaxLeftMargin = 255;

// MaxLines outside 14..80 and LeftMargin outside 0..255 are reported.
std::vector<RangeProblem> check_ranges(const Settings& settings);

}  // namespace builder
