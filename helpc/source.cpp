/*
 * Parses help source text into a HelpSource. Parser::run walks the text line by line, sending
 * statement lines to statement and the lines between text and end to text_line. text_line turns
 * markup into decoded bytes and records the links it finds. Link targets are kept as words in
 * pending_ and resolved only after every topic and label is known, so links may point forward.
 * Each topic is then checked with check_topic, and any SourceError becomes a FILE:LINE message in
 * parse_source.
 */
#include "helpc/source.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>

#include "helpc/writer.h"
#include "pc/cp437.h"

namespace helpc {

namespace {

// Thrown from anywhere in the parse. The line is the source line reported, which for an error in
// the text is the text line itself and not the topic statement.
struct SourceError {
  int line;
  std::string message;
};

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool parse_int(const std::string& s, int base, int& v) {
  // At most nine characters, sign included, so the 64-bit accumulation cannot overflow. A minus
  // sign is taken only in decimal, and a plus sign is never accepted.
  if (s.empty() || s.size() > 9) return false;
  size_t i = (s[0] == '-' && base == 10) ? 1 : 0;
  if (i == s.size()) return false;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // Any character that is not a digit maps to 99, which fails the base test below.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    if (d >= base) return false;
    value = value * base + d;
  }
  // Nine digits fit an int in decimal but not in hex (FFFFFFFF).
  if (value > INT32_MAX) return false;
  v = int(s[0] == '-' ? -value : value);
  return true;
}

// One code point from UTF-8 at s[i]; advances i. -1 on a bad sequence.
long next_code_point(std::string_view s, size_t& i) {
  const uint8_t b = uint8_t(s[i++]);
  if (b < 0x80) return b;
  int more;
  long cp;
  if ((b & 0xE0) == 0xC0) {
    more = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    more = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    more = 3;
    cp = b & 0x07;
  } else {
    return -1;
  }
  // Each continuation byte must have the form 10xxxxxx and supplies six more bits. A sequence cut
  // off by the end of s returns -1.
  for (int k = 0; k < more; ++k, ++i) {
    if (i >= s.size() || (uint8_t(s[i]) & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (uint8_t(s[i]) & 0x3F);
  }
  return cp;
}

// A character of the text as its code page 437 byte.
uint8_t text_byte(std::string_view s, size_t& i, int line) {
  const long cp = next_code_point(s, i);
  if (cp < 0) throw SourceError{line, "not valid UTF-8"};
  if (cp < 0x20 || cp == 0x7F)
    throw SourceError{line, cp == '\t' ? "a tab character; use spaces" : "a control character in the text"};
  // Printable ASCII from space to tilde is its own byte. Everything else must map to code page
  // 437.
  if (cp < 0x7F) return uint8_t(cp);
  const uint8_t b = pc::unicode_to_cp437(char32_t(cp));
  // A character with no code page 437 byte comes back as '?'. The round trip also rejects a code
  // point whose byte stands for a different character. A real question mark never reaches this
  // test, being ASCII.
  if (b == '?' || pc::cp437_to_unicode(b) != char32_t(cp)) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "U+%04lX", cp);
    throw SourceError{line, std::string("character ") + hex + " is not in code page 437"};
  }
  return b;
}

// A link whose target word waits until all topics and labels are read. topic and link index
// out_.topics and its links; line is where an unknown target is reported.
struct PendingTarget {
  size_t topic;
  size_t link;
  std::string word;
  int line;
};

class Parser {
 public:
  Parser(std::string_view text, HelpSource& out) : text_(text), out_(out) {}
  void run();
  std::vector<std::string> warnings;
  std::vector<int> topic_lines;

 private:
  void statement(const std::vector<std::string>& words, std::string_view raw);
  void settings(const std::vector<std::string>& words, Topic& t);
  void link_statement(const std::vector<std::string>& words, Topic& t);
  std::string text_line(std::string_view s, Topic& t, int text_line_no);
  // Parses link words (markup) up to its closing brace; i at the text.
  void inline_link(std::string_view s, size_t& i, bool coloured, Topic& t, int text_line_no, std::string& out,
                   int& display, int& attr);
  uint8_t colour_markup(std::string_view name, const Topic& t);
  Topic& current() {
    if (out_.topics.empty()) throw SourceError{line_, "this belongs to a topic; start one with: topic 1"};
    return out_.topics.back();
  }

  std::string_view text_;
  HelpSource& out_;
  // Settings given before the first topic land here, and each new topic starts as a copy of them.
  // Once a topic exists, settings go to the current topic, so the defaults no longer change.
  Topic defaults_;
  int line_ = 0;
  // Set when a text block ends and cleared by the next topic. While set, settings and a second
  // text block are refused, so colour names used in text always see the topic's final colours.
  bool after_text_ = false;
  std::vector<PendingTarget> pending_;
  // Maps each label to its topic number. It is used both to refuse a duplicate label and to
  // resolve targets.
  std::map<std::string, int> labels_;
};

uint8_t Parser::colour_markup(std::string_view name, const Topic& t) {
  // #text and #link take the topic's colours as they stand when the line is read. Settings cannot
  // follow text, so these are the topic's final values.
  if (name == "text") return uint8_t(t.text_attr);
  if (name == "link") return uint8_t(t.link_attr);
  int v = 0;
  if (name.size() != 2 || !parse_int(std::string(name), 16, v))
    throw SourceError{line_, "colour escape {#" + std::string(name) + "}: two hex digits, #text or #link"};
  return uint8_t(v);
}

void Parser::inline_link(std::string_view s, size_t& i, bool coloured, Topic& t, int text_line_no,
                         std::string& out, int& display, int& attr) {
  // The bar is searched from the link's head, so the head is everything up to the first bar after
  // {link or {mark.
  const size_t bar = s.find('|', i);
  if (bar == std::string_view::npos) throw SourceError{line_, "link without | before its words"};
  std::vector<std::string> head = split_words(s.substr(i, bar - i));
  if (head.size() != 2 || head[0].size() != 1)
    throw SourceError{line_, "a link is {link K TARGET|words}: one selection character, then the target"};
  Link l;
  l.key = uint8_t(head[0][0]);
  l.line = text_line_no;
  // The colour in force at the link's start, which is restored after a coloured link's words.
  const int before = attr;
  if (coloured) {
    out += '\0';
    out += char(t.link_attr);
  }
  // Example: words abc starting at display 4 give column 5. display ends at 7, so extent is 7-4-1
  // = 2 cells after the first.
  l.column = display + 1;
  const int first = display;
  i = bar + 1;
  for (;;) {
    if (i >= s.size()) throw SourceError{line_, "link words not closed with }"};
    const char c = s[i];
    // A } that is not followed by another } ends the words; }} is a literal brace.
    if (c == '}' && !(i + 1 < s.size() && s[i + 1] == '}')) {
      ++i;
      break;
    }
    if ((c == '{' || c == '}') && i + 1 < s.size() && s[i + 1] == c) {
      out += c;
      ++display;
      i += 2;
    } else if (c == '{' && i + 1 < s.size() && s[i + 1] == '#') {
      const size_t close = s.find('}', i);
      if (close == std::string_view::npos) throw SourceError{line_, "{# without }"};
      // A colour escape inside the words adds bytes but no display cell, and changes attr for what
      // follows.
      attr = colour_markup(s.substr(i + 2, close - i - 2), t);
      out += '\0';
      out += char(attr);
      i = close + 1;
    } else if (c == '{') {
      throw SourceError{line_, "only colour escapes may stand inside a link's words"};
    } else {
      out += char(text_byte(s, i, line_));
      ++display;
    }
  }
  if (display == first) throw SourceError{line_, "a link needs at least one character of words"};
  l.extent = display - first - 1;
  if (coloured) {
    out += '\0';
    out += char(before);
    attr = before;
  }
  // The link's index is the links count before the push, so the pending entry points at the link
  // added next. The key is not checked here; check_topic checks it after parsing.
  pending_.push_back({out_.topics.size() - 1, t.links.size(), head[1], line_});
  t.links.push_back(l);
}

std::string Parser::text_line(std::string_view s, Topic& t, int text_line_no) {
  std::string out;
  int display = 0;
  int attr = t.text_attr;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if ((c == '{' || c == '}') && i + 1 < s.size() && s[i + 1] == c) {
      out += c;
      ++display;
      i += 2;
    } else if (c == '}') {
      out += c;
      ++display;
      ++i;
    } else if (c == '{') {
      // {} emits nothing. format_line adds it to protect a line that reads end or ends in a space.
      if (s.substr(i, 2) == "{}") {
        i += 2;
      } else if (s.substr(i, 2) == "{#") {
        const size_t close = s.find('}', i);
        if (close == std::string_view::npos) throw SourceError{line_, "{# without }"};
        attr = colour_markup(s.substr(i + 2, close - i - 2), t);
        out += '\0';
        out += char(attr);
        i = close + 1;
      } else if (s.substr(i, 6) == "{link " || s.substr(i, 6) == "{mark ") {
        // {link adds colour escapes around the words; {mark leaves the colours alone.
        const bool coloured = s[i + 1] == 'l';
        i += 6;
        inline_link(s, i, coloured, t, text_line_no, out, display, attr);
      } else {
        throw SourceError{line_, "unknown markup after {; write {{ for a brace"};
      }
    } else {
      out += char(text_byte(s, i, line_));
      ++display;
    }
  }
  // This is only a warning and the line is kept. The width counts displayed characters, not escape
  // bytes.
  if (display > t.width)
    warnings.push_back(std::to_string(line_) + ": text line " + std::to_string(text_line_no) + " is " +
                       std::to_string(display) + " characters; the window shows " + std::to_string(t.width));
  return out;
}

void Parser::settings(const std::vector<std::string>& words, Topic& t) {
  for (size_t k = 1; k < words.size(); ++k) {
    const std::string& w = words[k];
    const size_t eq = w.find('=');
    if (eq == std::string::npos) throw SourceError{line_, "expected name=value, got " + w};
    const std::string name = w.substr(0, eq), value = w.substr(eq + 1);
    int v = 0;
    // colours and colors read their values in hex, so frame=1F means 1Fh; window and options read
    // decimal.
    const bool colour = words[0] == "colours" || words[0] == "colors";
    bool ok = parse_int(value, colour ? 16 : 10, v);
    // continued also takes yes or no, which overrides a failed number parse.
    if (name == "continued" && (value == "yes" || value == "no")) {
      ok = true;
      v = value == "yes" ? 1 : 0;
    }
    if (!ok) throw SourceError{line_, name + ": " + value + " is not a " + (colour ? "hex number" : "number")};
    // Values are not range-checked here; check_topic checks them for each topic once parsing ends.
    // A repeated name simply overwrites the earlier value.
    std::map<std::string, int*> fields;
    if (words[0] == "window")
      fields = {{"left", &t.left}, {"top", &t.top}, {"width", &t.width}, {"height", &t.height}, {"frame", &t.frame_style}};
    else if (colour)
      fields = {{"frame", &t.frame_attr}, {"text", &t.text_attr}, {"link", &t.link_attr}, {"selected", &t.selected_attr}};
    else
      fields = {{"initial", &t.initial_link}, {"layer", &t.layering}, {"continued", &t.continued}, {"history", &t.history_mode}};
    auto it = fields.find(name);
    if (it == fields.end()) throw SourceError{line_, words[0] + " has no setting " + name};
    *it->second = v;
  }
}

void Parser::link_statement(const std::vector<std::string>& words, Topic& t) {
  Link l;
  // A link statement without target= points nowhere. Position fields left out stay 0, so
  // check_topic reports line out of range.
  std::string target = "none";
  for (size_t k = 1; k < words.size(); ++k) {
    const std::string& w = words[k];
    const size_t eq = w.find('=');
    if (eq == std::string::npos) throw SourceError{line_, "expected name=value, got " + w};
    const std::string name = w.substr(0, eq), value = w.substr(eq + 1);
    if (name == "target") {
      target = value;
      continue;
    }
    if (name == "key") {
      if (value.size() != 1) throw SourceError{line_, "key: one character"};
      l.key = uint8_t(value[0]);
      continue;
    }
    int v = 0;
    if (!parse_int(value, 10, v)) throw SourceError{line_, name + ": " + value + " is not a number"};
    if (name == "line") l.line = v;
    else if (name == "column") l.column = v;
    else if (name == "extent") l.extent = v;
    else throw SourceError{line_, "link has no setting " + name};
  }
  pending_.push_back({out_.topics.size() - 1, t.links.size(), target, line_});
  t.links.push_back(l);
}

void Parser::statement(const std::vector<std::string>& words, std::string_view raw) {
  const std::string& verb = words[0];
  if (verb == "topic") {
    // Topics must be numbered 1, 2, 3 in order. The number is only checked; a topic's index is its
    // position in out_.topics.
    const int expected = int(out_.topics.size()) + 1;
    int n = 0;
    if (words.size() < 2 || words.size() > 3 || !parse_int(words[1], 10, n))
      throw SourceError{line_, "usage: topic NUMBER [label]"};
    if (n != expected) throw SourceError{line_, "topic " + std::to_string(expected) + " expected here, not " + words[1]};
    // Reached only when the expected number itself passes the limit, since n already equals it.
    if (n > kMaxTopics) throw SourceError{line_, "more than " + std::to_string(kMaxTopics) + " topics; a help file holds no more"};
    Topic t = defaults_;
    if (words.size() == 3) {
      t.label = words[2];
      if (!labels_.emplace(t.label, n).second) throw SourceError{line_, "label " + t.label + " used twice"};
    }
    out_.topics.push_back(t);
    topic_lines.push_back(line_);
    after_text_ = false;
    return;
  }
  if (verb == "title") {
    // The title is taken from the raw line, not the split words, so its inner spaces survive.
    // Exactly one space after the verb is dropped. title and level are accepted anywhere, even
    // after a topic's text.
    std::string_view rest = raw.substr(raw.find("title") + 5);
    if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    std::string bytes;
    for (size_t i = 0; i < rest.size();) bytes += char(text_byte(rest, i, line_));
    if (bytes.size() > size_t(kTitleBytes)) throw SourceError{line_, "title longer than 44 characters"};
    out_.title = bytes;
    return;
  }
  if (verb == "level") {
    int v = 0;
    if (words.size() != 2 || !parse_int(words[1], 10, v) || v < 200) throw SourceError{line_, "level: a number, 200 or more"};
    out_.level = v;
    return;
  }
  // Before the first topic, settings change defaults_, while a link statement there fails in
  // current().
  if (after_text_) throw SourceError{line_, verb + " after the topic's text; settings come before text"};
  if (verb == "window" || verb == "colours" || verb == "colors" || verb == "options") {
    settings(words, out_.topics.empty() ? defaults_ : current());
  } else if (verb == "link") {
    link_statement(words, current());
  } else {
    throw SourceError{line_, "unknown statement " + verb};
  }
}

void Parser::run() {
  size_t pos = 0;
  bool in_text = false;
  int text_start = 0;
  // The loop runs while pos <= size, so a final line without a newline, or an empty line after the
  // last newline, is still read. last ends the loop after it.
  while (pos <= text_.size()) {
    size_t end = text_.find('\n', pos);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view raw = text_.substr(pos, end - pos);
    const bool last = end == text_.size();
    pos = end + 1;
    ++line_;
    // CRLF line ends are accepted by dropping the carriage return.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (in_text) {
      // Only a line that is exactly end closes the text. With leading spaces it is an ordinary
      // text line, and # comments are not recognised inside text.
      if (raw == "end") {
        in_text = false;
        after_text_ = true;
        continue;
      }
      Topic& t = current();
      if (t.lines.size() >= size_t(kMaxLines)) throw SourceError{line_, "more than 255 text lines"};
      t.lines.push_back(text_line(raw, t, int(t.lines.size()) + 1));
    } else {
      std::vector<std::string> words = split_words(raw);
      if (!words.empty() && words[0][0] != '#') {
        if (words[0] == "text") {
          if (after_text_) throw SourceError{line_, "this topic already has its text"};
          // Called here only so that text before any topic fails.
          current();
          in_text = true;
          text_start = line_;
        } else {
          statement(words, raw);
        }
      }
    }
    if (last) break;
  }
  if (in_text) throw SourceError{text_start, "text not closed by a line: end"};
  if (out_.topics.empty()) throw SourceError{line_, "no topics"};
  // Target words are resolved in this order: the three keywords, then a topic number in range,
  // then a label. A label spelled like an in-range number is therefore never reached by name.
  for (const PendingTarget& p : pending_) {
    int v = 0;
    int& target = out_.topics[p.topic].links[p.link].target;
    if (p.word == "next") target = kTargetNext;
    else if (p.word == "back") target = kTargetBack;
    else if (p.word == "none") target = kTargetNone;
    else if (parse_int(p.word, 10, v) && v >= 1 && v <= int(out_.topics.size())) target = v;
    else if (labels_.count(p.word)) target = labels_[p.word];
    else throw SourceError{p.line, "link target " + p.word + ": no such topic"};
  }
  // The structural checks come last, after targets are known, and report the line of the topic
  // statement.
  for (size_t i = 0; i < out_.topics.size(); ++i) {
    std::string problem = check_topic(out_, i);
    if (!problem.empty()) throw SourceError{topic_lines[i], "topic " + std::to_string(i + 1) + ": " + problem};
  }
}

}  // namespace

bool parse_source(std::string_view text, const std::string& file_name, HelpSource& out, std::string& error,
                  std::vector<std::string>* warnings) {
  // out is reset first. On failure it may hold a partly built model.
  out = HelpSource{};
  Parser p(text, out);
  try {
    p.run();
  } catch (const SourceError& e) {
    error = file_name + ":" + std::to_string(e.line) + ": " + e.message;
    return false;
  }
  // Warnings are stored as LINE: text, so the file prefix gives them the same FILE:LINE: form as
  // the error.
  if (warnings)
    for (const std::string& w : p.warnings) warnings->push_back(file_name + ":" + w);
  return true;
}

}  // namespace helpc
