/*
 * Converts the settings image to Field = value lines and back. read_settings_text splits each line
 * at its first '=' and passes key and value to apply, which looks the key up in the kTexts, kWords
 * and kBytes tables or the IndexPosition and Bookmark keys and writes the parsed value straight
 * into the image. write_settings_text walks the same tables, writing the form's fields always and
 * the rest only where they differ from defaults with empty bookmarks, with text_value, shown_value
 * and bytes_value chosen so each line parses back to the same bytes.
 */
#include "builder/settings_text.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "builder/text_encoding.h"

namespace builder {

namespace {

// Strips spaces, tabs and CRs at both ends, so a CR left by getline on CR LF lines goes too.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool parse_long(const std::string& given, long long low, long long high, long long& out) {
  if (given.empty()) return false;
  // 1Eh, as the help writes hex, besides 0x1E.
  std::string v = given;
  // Base 0 lets strtoll take 0x1E as hex, and a leading 0 as octal, so 010 reads as 8. The h
  // suffix applies only when every character before it, after an optional '-', is a hex digit: 1Eh
  // gives 30, while 0x1Eh stays base 0 and fails at the h.
  int base = 0;
  if (v.size() >= 2 && (v.back() == 'h' || v.back() == 'H') &&
      v.find_first_not_of("0123456789abcdefABCDEF", v[0] == '-' ? 1 : 0) == v.size() - 1) {
    v.pop_back();
    base = 16;
  }
  char* end = nullptr;
  errno = 0;
  long long n = std::strtoll(v.c_str(), &end, base);
  // Trailing characters, an overflow that sets errno, or a value outside low..high all fail and
  // leave out untouched.
  if (*end != 0 || errno != 0 || n < low || n > high) return false;
  out = n;
  return true;
}

bool parse_int(const std::string& v, int16_t& out) {
  long long n = 0;
  // 0x8000-0xFFFF too, as a hand-edited file may write a word in hex.
  if (!parse_long(v, -32768, 65535, n)) return false;
  // Wraps the unsigned upper half into the signed word: FFEEh is 65518 and is stored as -18, and
  // 65535 as -1.
  out = int16_t(uint16_t(n));
  return true;
}

// on/off, or the word itself: a file the form did not write may hold any.
bool parse_flag(const std::string& v, int16_t& out) {
  // yes and no are accepted too; all words are matched case-sensitively.
  if (v == "on" || v == "yes") out = -1;
  else if (v == "off" || v == "no") out = 0;
  else return parse_int(v, out);
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A text value: as it stands, or in double quotes with \" \\ and \xHH.
// rest receives what follows the closing quote.
bool parse_text(const std::string& v, std::string& out, std::string* rest = nullptr) {
  out.clear();
  // A value not starting with a quote is taken whole, inner quotes and backslashes included.
  if (v.empty() || v[0] != '"') {
    if (rest) rest->clear();
    out = v;
    return true;
  }
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') {
      std::string after = v.substr(i + 1);
      // Without rest, anything after the closing quote makes the value unusable; with rest, the
      // caller decides.
      if (rest) *rest = after;
      else if (!after.empty()) return false;
      return true;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= v.size()) return false;
    if (v[i] == '"' || v[i] == '\\') {
      out.push_back(v[i]);
    } else if (v[i] == 'x' && i + 2 < v.size() && hex_digit(v[i + 1]) >= 0 && hex_digit(v[i + 2]) >= 0) {
      out.push_back(char(hex_digit(v[i + 1]) * 16 + hex_digit(v[i + 2])));
      i += 2;
    } else {
      return false;
    }
  }
  return false;  // no closing quote
}

// Leading blanks would be lost to trim when read back, and a leading quote would open a quoted
// value, so both need quotes, as do control bytes, bytes from 7Fh up and backslashes.
bool needs_quotes(std::string_view t) {
  if (t.empty()) return false;
  if (t.front() == ' ' || t.front() == '"' || t.front() == '\t') return true;
  for (char c : t) {
    uint8_t b = uint8_t(c);
    if (b < 0x20 || b >= 0x7F || c == '\\') return true;
  }
  return false;
}

std::string quote(std::string_view t) {
  std::string out = "\"";
  for (char c : t) {
    uint8_t b = uint8_t(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A fixed-width field as text: trailing spaces dropped (they come back as
// padding), quoted when anything else would not survive a plain line.
std::string text_value(std::string_view field, bool always_quote = false) {
  // An all-space field gives an empty value, written unquoted unless always_quote; read back,
  // set_text pads it to spaces again. Zero bytes are not spaces, so they stay and are escaped by
  // quote.
  size_t n = field.find_last_not_of(' ');
  std::string_view t = n == std::string_view::npos ? std::string_view() : field.substr(0, n + 1);
  return always_quote || needs_quotes(t) ? quote(t) : std::string(t);
}

// A text shown to readers, as UTF-8 where it holds no control bytes (which
// only \xHH keeps); read back, it gives the same bytes.
std::string shown_value(std::string_view field) {
  size_t n = field.find_last_not_of(' ');
  std::string_view t = n == std::string_view::npos ? std::string_view() : field.substr(0, n + 1);
  bool high = false;
  // Any control byte or 7Fh sends the whole field to text_value, which escapes it; pure ASCII goes
  // there too, since it needs no conversion.
  for (char c : t) {
    const uint8_t b = uint8_t(c);
    if (b < 0x20 || b == 0x7F) return text_value(field);
    high = high || b >= 0x80;
  }
  if (!high) return text_value(field);
  std::string out = cp437_to_utf8(t);
  // Quoting here escapes only the quote and backslash in the UTF-8, leaving high characters as
  // they are, because reading converts the typed UTF-8 to code page 437 before parse_text
  // unescapes. t is nonempty here, as high was set.
  const bool quoted = t.front() == ' ' || t.front() == '"' || t.find('\\') != std::string_view::npos;
  if (!quoted) return out;
  std::string q = "\"";
  for (char c : out) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

bool parse_bytes(const std::string& v, uint8_t* out, size_t n) {
  // Items are split on whitespace and each read by parse_long as 0..255 in any accepted base;
  // exactly n are needed, and bytes parsed before a failure are already in out.
  std::istringstream in(v);
  std::string item;
  size_t i = 0;
  while (in >> item) {
    long long b = 0;
    if (i >= n || !parse_long(item, 0, 255, b)) return false;
    out[i++] = uint8_t(b);
  }
  return i == n;
}

std::string bytes_value(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    char hex[6];
    std::snprintf(hex, sizeof hex, "%s0x%02X", i ? " " : "", p[i]);
    out += hex;
  }
  return out;
}

struct TextField {
  const char* key;
  int offset;
  int width;
};
struct WordField {
  const char* key;
  int offset;
  bool flag;
};
struct BytesField {
  const char* key;
  int offset;
  int width;
};

using namespace layout;
// Order matters to write_settings_text: the first four are always written, and the fifth,
// ExeBaseName, only when it differs from the defaults.
const TextField kTexts[] = {{"DocumentName", kDocumentName, kDocumentNameWidth},
                            {"CompanyName", kCompanyName, kCompanyNameWidth},
                            {"InputFileName", kInputFileName, kNameWidth},
                            {"ExeFileName", kExeFileName, kNameWidth},
                            {"ExeBaseName", kExeBaseName, kExeBaseNameWidth}};
// The first ten entries are always written; RecordMark, PageCount and Reserved306, from index 10
// on, only when they differ from the defaults. flag marks the words read and written as on/off.
const WordField kWords[] = {{"MaxLines", kMaxLines, false},
                            {"LeftMargin", kLeftMargin, false},
                            {"MonoTextColor", kMonoTextColor, false},
                            {"ColorTextColor", kColorTextColor, false},
                            {"MenuBackgroundColor", kMenuBackgroundColor, false},
                            {"FormFeedBreaks", kFormFeedBreaks, true},
                            {"SkipMenu", kSkipMenu, true},
                            {"PrintingEnabled", kPrintingEnabled, true},
                            {"TsrEnabled", kTsrEnabled, true},
                            {"ShowPageBreaks", kShowPageBreaks, true},
                            {"RecordMark", kRecordMark, false},
                            {"PageCount", kPageCount, false},
                            {"Reserved306", kSpareAfterColorText, false}};
const BytesField kBytes[] = {{"Reserved88", kSpareAfterCompanyName, 4}, {"Reserved242", kSpareAfterBookmarks, 48}};
constexpr const char* kIndexKey = "IndexPosition";
constexpr const char* kBookmarkKey = "Bookmark";  // Bookmark1 .. Bookmark5

bool apply_bookmark(Settings& s, int slot, const std::string& value) {
  std::string text, rest;
  // rest receives what follows the closing quote; an unquoted value leaves it empty, so commas
  // stay part of the text and both words stay 0.
  if (!parse_text(value, text, &rest)) return false;
  Bookmark b;
  b.text = text;
  if (!rest.empty()) {
    // "text", first, second
    std::string r = rest;
    // Commas become spaces so the two numbers read as whitespace-separated items: ", 3, 12" yields
    // first 3 and second 12, while a third or missing item fails.
    for (char& c : r)
      if (c == ',') c = ' ';
    std::istringstream in(r);
    std::string a, c, extra;
    if (!(in >> a >> c) || (in >> extra) || !parse_int(a, b.first) || !parse_int(c, b.second)) return false;
  }
  s.set_bookmark(slot, b);
  return true;
}

// The fields a text may name, for the message about one it may not.
std::string field_list() {
  std::string out;
  auto add = [&](const std::string& k) { out += (out.empty() ? "" : ", ") + k; };
  for (const TextField& f : kTexts) add(f.key);
  for (const WordField& f : kWords) add(f.key);
  for (const BytesField& f : kBytes) add(f.key);
  add(kIndexKey);
  add(std::string(kBookmarkKey) + "1.." + std::string(kBookmarkKey) + "5");
  return out;
}

// DocumentName and CompanyName are shown to readers: typed as UTF-8, they
// are stored in code page 437. Names of files are bytes for the host.
bool converted(const TextField& f) { return f.offset == kDocumentName || f.offset == kCompanyName; }

// Applies one line; false with why when it cannot be used.
bool apply(Settings& s, const std::string& key, const std::string& value, std::string& why,
           std::vector<std::string>* warnings) {
  // Each table is searched by exact, case-sensitive key and the first match decides; a parse
  // failure there returns false with why empty, so the caller's message shows only the line.
  for (const TextField& f : kTexts) {
    if (key != f.key) continue;
    std::string t;
    std::string missing;
    // Only what is typed is converted; \xHH gives a byte as it is.
    const std::string typed = converted(f) ? field_to_cp437(value, &missing) : value;
    // The width is checked on the stored bytes after conversion and unescaping, so Café, five
    // bytes of UTF-8, counts four.
    if (!parse_text(typed, t)) return false;
    if (t.size() > size_t(f.width)) {
      why = std::string(f.key) + " holds at most " + std::to_string(f.width) + " characters, this is " +
            std::to_string(t.size());
      return false;
    }
    // Characters code page 437 lacks are still stored, as the substitute; they only add a warning
    // built from what field_to_cp437 gathered.
    if (!missing.empty() && warnings != nullptr)
      warnings->push_back(std::string(f.key) + ": not in code page 437, stored as \"" +
                          std::string(1, char(kSubstitute)) + "\": " + missing);
    s.set_text(f.offset, f.width, t);
    return true;
  }
  for (const WordField& f : kWords) {
    if (key != f.key) continue;
    int16_t n = 0;
    if (!(f.flag ? parse_flag(value, n) : parse_int(value, n))) return false;
    s.set_word(f.offset, n);
    return true;
  }
  for (const BytesField& f : kBytes) {
    if (key != f.key) continue;
    return parse_bytes(value, s.bytes + f.offset, size_t(f.width));
  }
  if (key == kIndexKey) {
    long long n = 0;
    if (!parse_long(value, 0, 0xFFFFFFFFLL, n)) return false;
    s.set_index_position(uint32_t(n));
    return true;
  }
  // Bookmark keys are exactly Bookmark plus one digit 1..5, mapped to slot 0..4; Bookmark6 or
  // Bookmark10 fall through to the error.
  if (key.size() == 9 && key.compare(0, 8, kBookmarkKey) == 0 && key[8] >= '1' && key[8] <= '5')
    return apply_bookmark(s, key[8] - '1', value);
  why = "no field \"" + key + "\"; the fields are " + field_list();
  return false;
}

}  // namespace

bool read_settings_text(std::istream& in, Settings& settings, std::string& error, int first_line,
                        bool stop_at_end, int* lines_read, std::vector<std::string>* warnings) {
  std::string line;
  // number is the line number shown in errors, starting at first_line; count is how many lines
  // this call consumed, the end line and a failing line included.
  int number = first_line - 1;
  int count = 0;
  bool ended = false;
  while (std::getline(in, line)) {
    ++number;
    ++count;
    std::string t = trim(line);
    // end is recognised before blank lines and comments are skipped; without stop_at_end such a
    // line has no '=' and fails.
    if (stop_at_end && t == "end") {
      ended = true;
      break;
    }
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    std::string why;
    std::vector<std::string> notes;
    // The key is split at the first '=', so a value may itself hold '='; trimming the value is why
    // leading blanks in a text need quotes. Lines applied before a failure stay in settings.
    if (eq == std::string::npos || !apply(settings, trim(t.substr(0, eq)), trim(t.substr(eq + 1)), why, &notes)) {
      error = "line " + std::to_string(number) + ": cannot use \"" + t + "\"" + (why.empty() ? "" : ": " + why);
      if (lines_read) *lines_read = count;
      return false;
    }
    // Notes are kept per line and passed on only once the line is applied, each prefixed with its
    // line number.
    if (warnings != nullptr)
      for (const std::string& n : notes) warnings->push_back("line " + std::to_string(number) + ": " + n);
  }
  if (lines_read) *lines_read = count;
  if (stop_at_end && !ended) {
    error = "no end line";
    return false;
  }
  return true;
}

std::string write_settings_text(const Settings& s) {
  // start is the base the reader is expected to apply these lines to; a field equal in both is
  // left out.
  Settings start;
  start.set_defaults();
  start.empty_bookmarks();
  std::string out;
  auto line = [&](const std::string& key, const std::string& value) {
    out += key + " = " + value + "\n";
  };
  auto word_value = [&](const WordField& f) {
    int16_t v = s.word(f.offset);
    // Flags holding exactly -1 or 0 are written as on or off; any other word is written as its
    // number so it reads back unchanged.
    if (f.flag && (v == -1 || v == 0)) return std::string(v ? "on" : "off");
    return std::to_string(v);
  };
  // What the form shows, always; the rest only where it is not what qmcnf
  // starts from, so that reading this back gives the same bytes.
  for (int i = 0; i < 4; ++i) {
    const std::string v = s.text(kTexts[i].offset, kTexts[i].width);
    line(kTexts[i].key, converted(kTexts[i]) ? shown_value(v) : text_value(v));
  }
  for (int i = 0; i < 10; ++i) line(kWords[i].key, word_value(kWords[i]));
  const TextField& base = kTexts[4];
  if (s.text(base.offset, base.width) != start.text(base.offset, base.width)) {
    // Made by the builder and zero-filled until then: zero bytes are escaped.
    line(base.key, text_value(s.text(base.offset, base.width)));
  }
  for (size_t i = 10; i < std::size(kWords); ++i)
    if (s.word(kWords[i].offset) != start.word(kWords[i].offset)) line(kWords[i].key, word_value(kWords[i]));
  if (s.index_position() != start.index_position()) line(kIndexKey, std::to_string(s.index_position()));
  for (const BytesField& f : kBytes)
    if (std::memcmp(s.bytes + f.offset, start.bytes + f.offset, size_t(f.width)) != 0)
      line(f.key, bytes_value(s.bytes + f.offset, size_t(f.width)));
  for (int slot = 0; slot < kBookmarkCount; ++slot) {
    Bookmark b = s.bookmark(slot), e = start.bookmark(slot);
    if (b.text == e.text && b.first == e.first && b.second == e.second) continue;
    // The text is always quoted because apply_bookmark finds the two numbers only after a closing
    // quote, e.g. Bookmark2 = "Intro", 3, 12.
    line(kBookmarkKey + std::to_string(slot + 1),
         text_value(b.text, true) + ", " + std::to_string(b.first) + ", " + std::to_string(b.second));
  }
  return out;
}

}  // namespace builder
