/*
 * Tests the 388-byte settings record. Defaults plus empty bookmark slots must give a known image,
 * and each number, flag, text and bookmark field must sit at its offset, little-endian, without
 * touching its neighbours. load must copy only the bytes it is given. check_ranges must report an
 * out-of-range MaxLines or LeftMargin with a message that names the field, the value, what is
 * wrong and the accepted range. Field tables pair a name and offset with a setter and getter
 * through std::function, so one loop checks every field.
 */
#include "builder/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using builder::Settings;
using Bytes = std::vector<uint8_t>;

// The fresh settings file of a first interactive run, built from the layout
// table byte by byte: defaults, then empty bookmark slots.
Bytes fresh_file_image() {
  // The image starts all zero and only the listed ranges differ, so a stray byte written anywhere
  // makes the comparison fail.
  Bytes b(388, 0);
  auto word = [&](int at, int v) {
    b[static_cast<size_t>(at)] = static_cast<uint8_t>(v & 0xFF);
    b[static_cast<size_t>(at) + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  auto spaces = [&](int at, int n) {
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(at + i)] = ' ';
  };
  // Words are little-endian, so 0xFFEE at offset 0 reads back as the signed record mark -18, and
  // each 0xFFFF word reads as -1.
  word(0, 0xFFEE);
  spaces(14, 39);
  spaces(53, 35);
  // Five bookmark slots of 30 bytes start at 92; each holds 26 spaces of text followed by four
  // zero bytes.
  for (int slot = 0; slot < 5; ++slot) spaces(92 + 30 * slot, 26);
  word(296, 64);
  word(298, 0xFFFF);
  word(302, 7);
  word(304, 23);
  word(308, 6);
  word(312, 0xFFFF);
  word(314, 0xFFFF);
  word(316, 0xFFFF);
  spaces(318, 35);
  spaces(353, 35);
  return b;
}

TEST(Settings, DefaultsWithEmptyBookmarksGiveTheFreshFile) {
  Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  EXPECT_EQ(Bytes(s.bytes, s.bytes + 388), fresh_file_image());
  EXPECT_EQ(s.record_mark(), -18);
  // Twelve zero bytes at offset 2 read back as a 12-character string of zeros, not as an empty
  // string.
  EXPECT_EQ(s.exe_base_name(), std::string(12, '\0'));
  EXPECT_EQ(s.page_count(), 0);
  EXPECT_EQ(s.index_position(), 0u);
  EXPECT_EQ(s.bookmark(4).text, std::string(26, ' '));
}

TEST(Settings, DefaultsLeaveBookmarkSlotsZero) {
  Settings s;
  s.set_defaults();
  // set_defaults alone leaves all five slots, from 92 up to 242, zero; only empty_bookmarks writes
  // their spaces.
  for (int at = 92; at < 242; ++at) EXPECT_EQ(s.bytes[at], 0) << "offset " << at;
}

struct WordField {
  const char* name;
  int offset;
  std::function<void(Settings&, int16_t)> set;
  std::function<int(const Settings&)> get;
};

TEST(Settings, NumberFieldsLieAtTheirOffsetsLittleEndian) {
  const WordField fields[] = {
      {"RecordMark", 0, &Settings::set_record_mark, &Settings::record_mark},
      {"PageCount", 294, &Settings::set_page_count, &Settings::page_count},
      {"MaxLines", 296, &Settings::set_max_lines, &Settings::max_lines},
      {"LeftMargin", 300, &Settings::set_left_margin, &Settings::left_margin},
      {"MonoTextColor", 302, &Settings::set_mono_text_color, &Settings::mono_text_color},
      {"ColorTextColor", 304, &Settings::set_color_text_color, &Settings::color_text_color},
      {"MenuBackgroundColor", 308, &Settings::set_menu_background_color,
       &Settings::menu_background_color},
  };
  for (const auto& f : fields) {
    // Settings s{} value-initialises the record to zeros, so any nonzero byte afterwards was
    // written by the setter.
    Settings s{};
    // 0x8123 has two nonzero bytes and the sign bit set. So the byte order, the sign on reading
    // back and, through the count of nonzero bytes, any write outside the word all show up.
    f.set(s, static_cast<int16_t>(0x8123));
    EXPECT_EQ(s.bytes[f.offset], 0x23) << f.name;
    EXPECT_EQ(s.bytes[f.offset + 1], 0x81) << f.name;
    EXPECT_EQ(f.get(s), static_cast<int16_t>(0x8123)) << f.name;
    int touched = 0;
    for (uint8_t b : s.bytes) touched += b != 0;
    EXPECT_EQ(touched, 2) << f.name;
  }
}

struct FlagField {
  const char* name;
  int offset;
  std::function<void(Settings&, bool)> set;
  std::function<bool(const Settings&)> get;
};

TEST(Settings, FlagsAreWordsOfMinusOneOrZero) {
  const FlagField flags[] = {
      {"FormFeedBreaks", 298, &Settings::set_form_feed_breaks, &Settings::form_feed_breaks},
      {"SkipMenu", 310, &Settings::set_skip_menu, &Settings::skip_menu},
      {"PrintingEnabled", 312, &Settings::set_printing_enabled, &Settings::printing_enabled},
      {"TsrEnabled", 314, &Settings::set_tsr_enabled, &Settings::tsr_enabled},
      {"ShowPageBreaks", 316, &Settings::set_show_page_breaks, &Settings::show_page_breaks},
  };
  for (const auto& f : flags) {
    Settings s{};
    f.set(s, true);
    EXPECT_EQ(s.word(f.offset), -1) << f.name;
    EXPECT_TRUE(f.get(s)) << f.name;
    // The setter stores -1, but the getter must treat any nonzero word as on.
    s.set_word(f.offset, 1);  // a hand-made file: any nonzero word is on
    EXPECT_TRUE(f.get(s)) << f.name;
    f.set(s, false);
    EXPECT_EQ(s.word(f.offset), 0) << f.name;
    EXPECT_FALSE(f.get(s)) << f.name;
  }
}

TEST(Settings, IndexPositionIs32BitAt290) {
  Settings s{};
  s.set_index_position(0x12345678u);
  // The four bytes at 290 hold the value lowest byte first.
  EXPECT_EQ(Bytes(s.bytes + 290, s.bytes + 294), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(s.index_position(), 0x12345678u);
}

struct TextField {
  const char* name;
  int offset;
  int width;
  std::function<void(Settings&, std::string_view)> set;
  std::function<std::string(const Settings&)> get;
};

TEST(Settings, TextFieldsArePaddedAndCut) {
  const TextField fields[] = {
      {"ExeBaseName", 2, 12, &Settings::set_exe_base_name, &Settings::exe_base_name},
      {"DocumentName", 14, 39, &Settings::set_document_name, &Settings::document_name},
      {"CompanyName", 53, 35, &Settings::set_company_name, &Settings::company_name},
      {"InputFileName", 318, 35, &Settings::set_input_file_name, &Settings::input_file_name},
      {"ExeFileName", 353, 35, &Settings::set_exe_file_name, &Settings::exe_file_name},
  };
  for (const auto& f : fields) {
    const std::string full(static_cast<size_t>(f.width), 'W');
    // Each field is tried with three values: one shorter than the field, which gets padded with
    // spaces; one exactly its width; and one byte over, which gets cut.
    for (const std::string& value : {std::string("ab"), full, full + "X"}) {
      Settings s{};
      // Guard bytes just before and just after the field catch writes outside it. The after-guard
      // is skipped for a field that ends at 388, the end of the record.
      s.bytes[f.offset - 1] = 0xAA;
      if (f.offset + f.width < 388) s.bytes[f.offset + f.width] = 0xBB;
      f.set(s, value);
      std::string expected = value.substr(0, static_cast<size_t>(f.width));
      expected.resize(static_cast<size_t>(f.width), ' ');
      EXPECT_EQ(f.get(s), expected) << f.name << " set to " << value;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.bytes + f.offset),
                            static_cast<size_t>(f.width)),
                expected)
          << f.name;
      EXPECT_EQ(s.bytes[f.offset - 1], 0xAA) << f.name << " wrote before its start";
      if (f.offset + f.width < 388) {
        EXPECT_EQ(s.bytes[f.offset + f.width], 0xBB) << f.name << " wrote past its end";
      }
    }
  }
}

TEST(Settings, BookmarkSlotsAre30Bytes) {
  Settings s{};
  s.set_bookmark(2, {"page two", 0x0102, -2});
  // Slot 2 begins at 92 + 2 * 30.
  const int at = 92 + 60;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.bytes + at), 26),
            "page two" + std::string(18, ' '));
  // After the 26 text bytes, 0x0102 and -2 are stored little-endian, -2 as FEh FFh.
  EXPECT_EQ(Bytes(s.bytes + at + 26, s.bytes + at + 30), (Bytes{0x02, 0x01, 0xFE, 0xFF}));
  const auto b = s.bookmark(2);
  EXPECT_EQ(b.first, 0x0102);
  EXPECT_EQ(b.second, -2);
  EXPECT_EQ(s.bytes[at - 1], 0);
  EXPECT_EQ(s.bytes[at + 30], 0);
}

TEST(Settings, LoadTakesWhatTheDataHolds) {
  // The sizes fall below, at and past field boundaries. Only the first n bytes are replaced and
  // the rest keep their defaults, while 500 bytes fill all 388 and write nothing past them.
  Bytes file(500, 0x5A);
  for (size_t n : {size_t{0}, size_t{1}, size_t{317}, size_t{318}, size_t{353}, size_t{388},
                   size_t{500}}) {
    Settings s;
    s.set_defaults();
    const Bytes defaults(s.bytes, s.bytes + 388);
    s.load(file.data(), n);
    for (size_t i = 0; i < 388; ++i) {
      const uint8_t expected = i < n ? 0x5A : defaults[i];
      ASSERT_EQ(s.bytes[i], expected) << "loading " << n << " bytes, offset " << i;
    }
  }
}

TEST(Settings, WithoutTrailingBlanks) {
  EXPECT_EQ(builder::without_trailing_blanks("MY.EXE   "), "MY.EXE");
  // Trailing spaces and zero bytes both go, but the space inside the text stays.
  EXPECT_EQ(builder::without_trailing_blanks(std::string_view("A B\0 \0", 6)), "A B");
  EXPECT_EQ(builder::without_trailing_blanks(std::string(12, '\0')), "");
}

struct RangeCase {
  int max_lines;
  int margin;
  std::vector<std::string> fields;
};

TEST(CheckRanges, ReportsValuesGenerationCannotHonour) {
  // The cases fix the accepted ranges at 14 to 80 for MaxLines and 0 to 255 for LeftMargin. When
  // both fields are wrong, both are reported, MaxLines first.
  const RangeCase cases[] = {
      {64, 0, {}},
      {14, 0, {}},
      {80, 255, {}},
      {13, 0, {"MaxLines"}},
      {0, 0, {"MaxLines"}},
      {-5, 0, {"MaxLines"}},
      {81, 0, {"MaxLines"}},
      {64, -1, {"LeftMargin"}},
      {64, 256, {"LeftMargin"}},
      {1000, -20, {"MaxLines", "LeftMargin"}},
  };
  for (const auto& c : cases) {
    Settings s;
    s.set_defaults();
    s.set_max_lines(static_cast<int16_t>(c.max_lines));
    s.set_left_margin(static_cast<int16_t>(c.margin));
    const auto problems = builder::check_ranges(s);
    std::vector<std::string> fields;
    for (const auto& p : problems) {
      fields.push_back(p.field);
      EXPECT_NE(p.message.find(p.field), std::string::npos) << p.message;
      EXPECT_NE(p.message.find(std::to_string(p.value)), std::string::npos) << p.message;
      // What is wrong, and what is accepted instead.
      const char* wrong = p.value > p.high ? "too large" : p.value < 0 && p.low == 0 ? "negative" : "too small";
      EXPECT_NE(p.message.find(wrong), std::string::npos) << p.message;
      EXPECT_NE(p.message.find(std::to_string(p.low) + " to " + std::to_string(p.high)), std::string::npos)
          << p.message;
    }
    EXPECT_EQ(fields, c.fields) << "MaxLines " << c.max_lines << ", LeftMargin " << c.margin;
  }
}

}  // namespace
