/*
 * Tests the text form of the settings record. Text from write_settings_text must read back through
 * read_settings_text to every byte of the record, spare bytes and odd values included. Bad lines
 * must be refused with errors that give the line and what would be accepted. read_back resets to
 * defaults and empty bookmarks before parsing, so fields the text leaves out keep those values.
 */
#include "builder/settings_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

namespace {

using builder::Settings;

Settings start() {
  Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  return s;
}

// What qmcnf does with a text: defaults, empty bookmarks, then each line.
bool read_back(const std::string& text, Settings& out, std::string& error) {
  out = start();
  std::istringstream in(text);
  return builder::read_settings_text(in, out, error);
}

TEST(SettingsText, DumpReadsBackToTheSameBytes) {
  std::vector<std::pair<const char*, Settings>> cases;
  cases.emplace_back("fresh", start());
  Settings odd = start();
  // These values test the writer's quoting: leading blanks, quotes, backslashes, zero and high
  // bytes, a leading '#', and a tab and '=' inside text.
  odd.set_document_name("  leading blanks, \"quotes\" and \\ too");
  odd.set_company_name(std::string("zero\0byte\x01\x7F\xCD\xFF", 13));
  odd.set_input_file_name("# not a comment");
  odd.set_exe_file_name("tab\there = eq");
  // Words at both ends of the signed 16-bit range, and a flag word of 5, must come back as written
  // rather than as a boolean.
  odd.set_max_lines(-32768);
  odd.set_left_margin(32767);
  odd.set_word(builder::layout::kSkipMenu, 5);  // a flag holding neither -1 nor 0
  odd.set_record_mark(0x1234);
  odd.set_exe_base_name("MANUAL.EXE");
  odd.set_index_position(0xFFFFFFFF);
  odd.set_page_count(4096);
  // Spare bytes outside the named fields must round-trip too.
  odd.bytes[builder::layout::kSpareAfterCompanyName + 3] = 0xAB;
  odd.bytes[builder::layout::kSpareAfterBookmarks + 47] = 1;
  odd.set_word(builder::layout::kSpareAfterColorText, -2);
  odd.set_bookmark(2, {"chapter \"two\"", 12, -3});
  cases.emplace_back("odd values", odd);
  Settings base = start();
  // A base name with zero bytes and blanks in the middle must not be cut at its first zero.
  std::memcpy(base.bytes + builder::layout::kExeBaseName, "AB\0\0  C\0\0\0\0\0", 12);
  cases.emplace_back("ExeBaseName with zero bytes inside", base);
  // The fixed seed 7 gives the same 200 random records on every run. Settings r needs no
  // initialising because every byte is overwritten.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    Settings r;
    for (uint8_t& b : r.bytes) b = uint8_t(rng());
    cases.emplace_back("random bytes", r);
  }
  for (const auto& [what, s] : cases) {
    std::string text = builder::write_settings_text(s);
    Settings back;
    std::string error;
    ASSERT_TRUE(read_back(text, back, error)) << what << ": " << error << "\n" << text;
    // memcmp over the whole record catches any byte the text lost.
    EXPECT_EQ(std::memcmp(back.bytes, s.bytes, sizeof s.bytes), 0) << what << "\n" << text;
  }
}

TEST(SettingsText, RefusesWhatItCannotUse) {
  // Each line is refused for a different reason: a number out of range or not a number, bad
  // quoting or escapes, and Reserved88 with three values or with a value of 256. The others are a
  // negative IndexPosition, Bookmark6, a bookmark with two or four items, an unknown field name
  // and a line without '='.
  const char* bad[] = {
      "MaxLines = 65536",          "MaxLines = ten",
      "SkipMenu = maybe",          "DocumentName = \"unterminated",
      "DocumentName = \"a\" b",    "DocumentName = \"bad \\q escape\"",
      "Reserved88 = 1 2 3",        "Reserved88 = 1 2 3 256",
      "IndexPosition = -1",        "Bookmark6 = \"x\"",
      "Bookmark1 = \"x\", 1",      "Bookmark1 = \"x\", 1, 2, 3",
      "NoSuchField = 1",           "just words",
  };
  for (const char* line : bad) {
    Settings s;
    std::string error;
    EXPECT_FALSE(read_back(std::string("MaxLines = 30\n") + line + "\n", s, error)) << line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << line << ": " << error;
  }
}

// What a user types: hex as the help writes it, UTF-8 titles, and refusals
// that say what would have been accepted.
TEST(SettingsText, UserLines) {
  struct Case {
    std::string line;
    bool ok;
    std::string error_has;  // for a refusal
    int offset = 0;         // for an accepted line: where to look
    std::string bytes = "";
  };
  using namespace builder::layout;
  const std::string name35(35, 'n');
  // Hex is accepted with an h suffix or a 0x prefix. Title fields turn UTF-8 into single bytes,
  // with '?' for a character that has no single byte, while a \x escape stores its byte as is.
  // File-name fields keep UTF-8 bytes unchanged. Limits follow the field width, and field names
  // are case-sensitive.
  const Case cases[] = {
      {"ColorTextColor = 1Eh", true, "", kColorTextColor, std::string("\x1E\x00", 2)},
      {"ColorTextColor = 0x1E", true, "", kColorTextColor, std::string("\x1E\x00", 2)},
      {"MonoTextColor = 70h", true, "", kMonoTextColor, std::string("\x70\x00", 2)},
      {"MonoTextColor = 7Gh", false, "cannot use"},
      {"DocumentName = Caf\xC3\xA9 \xE2\x94\x80", true, "", kDocumentName, "Caf\x82 \xC4 "},
      {"CompanyName = \"  \xC3\x9C\" ", true, "", kCompanyName, "  \x9A "},
      {"DocumentName = \"\\xC3\\xA9\"", true, "", kDocumentName, "\xC3\xA9 "},
      {"DocumentName = euro \xE2\x82\xAC", true, "", kDocumentName, "euro ? "},
      {"InputFileName = caf\xC3\xA9.txt", true, "", kInputFileName, "caf\xC3\xA9.txt "},
      {"InputFileName = " + name35, true, "", kInputFileName, name35},
      {"InputFileName = " + name35 + "x", false, "InputFileName holds at most 35 characters, this is 36"},
      {"ExeFileName = \"" + name35 + "x\"", false, "ExeFileName holds at most 35 characters"},
      {"DocumentName = " + std::string(40, 'd'), false, "DocumentName holds at most 39 characters"},
      {"NoSuchField = 1", false, "no field \"NoSuchField\"; the fields are DocumentName, CompanyName,"},
      {"maxlines = 30", false, "MaxLines, LeftMargin"},
  };
  for (const Case& c : cases) {
    Settings s;
    std::string error;
    const bool ok = read_back(c.line + "\n", s, error);
    EXPECT_EQ(ok, c.ok) << c.line << ": " << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error_has), std::string::npos) << c.line << ": " << error;
    } else {
      // Only as many bytes as the expectation holds are compared, so its trailing space checks
      // that padding begins right after the value.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.bytes + c.offset), c.bytes.size()), c.bytes) << c.line;
    }
  }
}

TEST(SettingsText, TitlesAreWrittenAsUtf8AndReadBack) {
  Settings s = start();
  // Title bytes above 7Fh must be written as multi-byte UTF-8. CompanyName starts with a blank and
  // holds quotes and a backslash, so it is written quoted with backslash escapes. Reading the text
  // back must give the same bytes.
  s.set_document_name("Caf\x82 \xC4\xB3 \xFF!");
  s.set_company_name(" \x9A" "ber \"q\" \\");
  const std::string text = builder::write_settings_text(s);
  EXPECT_NE(text.find("DocumentName = Caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x82 \xC2\xA0!\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CompanyName = \" \xC3\x9C" "ber \\\"q\\\" \\\\\"\n"), std::string::npos) << text;
  Settings back;
  std::string error;
  ASSERT_TRUE(read_back(text, back, error)) << error;
  EXPECT_EQ(std::memcmp(back.bytes, s.bytes, sizeof s.bytes), 0) << text;
}

}  // namespace

