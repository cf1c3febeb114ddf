/*
 * Turns a help model back into help source text. format_source writes each topic's settings in
 * full and then passes each decoded line to format_line. format_line splits the line into
 * character tokens and colour-escape tokens and rewrites them as source markup. When
 * links_fit_inline accepts a topic, each link is written into its own line as {link ...} or {mark
 * ...} at its display position. Otherwise every link of the topic becomes a link statement, and
 * the text carries no link markup.
 */
#include "helpc/format.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"

namespace helpc {

namespace {

// A decoded line broken into pieces: one displayed character, or one 00h-plus-attribute colour
// escape. Each piece carries its position among the displayed cells, so links can be matched to
// columns.
struct Token {
  bool escape;
  uint8_t value;
  int display;  // display index of a character; of the next character for an escape
};

std::vector<Token> tokens_of(const std::string& line) {
  std::vector<Token> out;
  // Only displayed characters advance the count. An escape takes no cell, so it shares its index
  // with the character after it.
  int display = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\0') {
      // A lone 00h at the very end has no attribute byte; it shows nothing.
      if (i + 1 < line.size()) out.push_back({true, uint8_t(line[i + 1]), display});
      ++i;
    } else {
      out.push_back({false, uint8_t(line[i]), display++});
    }
  }
  return out;
}

std::string hex2(int v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

std::string target_word(int target) {
  if (target == kTargetNext) return "next";
  if (target == kTargetBack) return "back";
  if (target == kTargetNone) return "none";
  return std::to_string(target);
}

// Braces are doubled so the parser reads them as literal characters and not as markup.
std::string character(uint8_t b) {
  if (b == '{') return "{{";
  if (b == '}') return "}}";
  return std::string(pc::cp437_to_utf8(b));
}

std::string token_text(const Token& t) { return t.escape ? "{#" + hex2(t.value) + "}" : character(t.value); }

int display_length(const std::string& line) {
  int n = 0;
  for (const Token& t : tokens_of(line)) n += t.escape ? 0 : 1;
  return n;
}

// Whether each link can stand inside its line: links in reading order, not
// overlapping, within their line's characters, with a printable key.
bool links_fit_inline(const Topic& t) {
  // prev_end starts at -1 so the first link may begin at display index 0.
  int prev_line = 0, prev_end = -1;
  for (const Link& l : t.links) {
    if (l.line < 1 || l.line > int(t.lines.size()) || l.column < 1 || l.extent < 0) return false;
    if (l.key < 0x30 || l.key > 0x5A) return false;
    // Example: column 5 with extent 3 gives first 4 and last 7, so the line needs at least 8
    // displayed characters.
    const int first = l.column - 1, last = first + l.extent;
    if (last >= display_length(t.lines[size_t(l.line - 1)])) return false;
    // A link on an earlier line, or one starting at or before the previous link's last cell, fails
    // this test. The whole topic then falls back to link statements.
    if (l.line < prev_line || (l.line == prev_line && first <= prev_end)) return false;
    prev_line = l.line;
    prev_end = last;
  }
  return true;
}

std::string format_line(const std::string& line, const Topic& t, std::vector<const Link*> links) {
  const std::vector<Token> tk = tokens_of(line);
  std::string out;
  // attr tracks the colour in force. The coloured form is recognised only when its closing escape
  // returns to this colour, which is what the parser's {link} emits.
  int attr = t.text_attr;
  size_t li = 0;
  size_t k = 0;
  // Collects tokens up to the link's last cell, escapes inside included. It stops at the first
  // token past that cell, so an escape right after the words (display index last+1) is left for
  // the caller.
  auto link_words = [&](size_t from, int last_display, std::string& text) {
    size_t j = from;
    for (; j < tk.size(); ++j) {
      if (!tk[j].escape && tk[j].display > last_display) break;
      if (tk[j].escape && tk[j].display > last_display) break;
      text += token_text(tk[j]);
    }
    return j;
  };
  while (k < tk.size()) {
    const Link* l = li < links.size() ? links[li] : nullptr;
    const int first = l ? l->column - 1 : -1;
    const int last = l ? first + l->extent : -1;
    // The head is the key, the target word and a bar, e.g. "A next|", which is the part
    // inline_link splits before the bar.
    const std::string head = l ? std::string(1, char(l->key)) + " " + target_word(l->target) + "|" : "";
    // A coloured link: an escape to the link colour just before its words
    // and one back to the colour before, just after them.
    if (l && tk[k].escape && tk[k].value == t.link_attr && k + 1 < tk.size() && !tk[k + 1].escape &&
        tk[k + 1].display == first) {
      std::string words;
      const size_t after = link_words(k + 1, last, words);
      // The whole span, both escapes included, collapses into {link} only when an escape back to
      // the earlier colour closes the words. Otherwise the escape is written plainly, and the next
      // pass writes the words as a {mark}.
      if (after < tk.size() && tk[after].escape && tk[after].value == attr) {
        out += "{link " + head + words + "}";
        k = after + 1;
        ++li;
        continue;
      }
    }
    if (l && !tk[k].escape && tk[k].display == first) {
      std::string words;
      const size_t after = link_words(k, last, words);
      // Escapes inside a marked link stay in the text and still change the colour in force for
      // later matches.
      for (size_t j = k; j < after; ++j)
        if (tk[j].escape) attr = tk[j].value;
      out += "{mark " + head + words + "}";
      k = after;
      ++li;
      continue;
    }
    if (tk[k].escape) attr = tk[k].value;
    out += token_text(tk[k]);
    ++k;
  }
  // Keep what a line-based reader could take for the end of the text, and
  // trailing blanks an editor might strip.
  if (out == "end" || (!out.empty() && out.back() == ' ')) out += "{}";
  return out;
}

}  // namespace

// Every topic writes its window, colours and options lines with all their values, so the dump
// never relies on the parser's defaults.
std::string format_source(const HelpSource& src) {
  std::string out = "# Quillmere help source (qmhelpc --dump)\n";
  if (!src.title.empty()) {
    out += "title ";
    for (char c : src.title) out += pc::cp437_to_utf8(uint8_t(c));
    out += "\n";
  }
  // The level line is left out at its default value, which the parser assumes when no level line
  // is given.
  if (src.level != kFormatLevel) out += "level " + std::to_string(src.level) + "\n";
  for (size_t i = 0; i < src.topics.size(); ++i) {
    const Topic& t = src.topics[i];
    out += "\ntopic " + std::to_string(i + 1) + (t.label.empty() ? "" : " " + t.label) + "\n";
    out += "window left=" + std::to_string(t.left) + " top=" + std::to_string(t.top) + " width=" +
           std::to_string(t.width) + " height=" + std::to_string(t.height) + " frame=" + std::to_string(t.frame_style) +
           "\n";
    out += "colours frame=" + hex2(t.frame_attr) + " text=" + hex2(t.text_attr) + " link=" + hex2(t.link_attr) +
           " selected=" + hex2(t.selected_attr) + "\n";
    out += "options initial=" + std::to_string(t.initial_link) + " layer=" + std::to_string(t.layering) +
           " continued=" + std::to_string(t.continued) + " history=" + std::to_string(t.history_mode) + "\n";
    // The choice is made per topic: a single link that cannot stand inline sends every link of the
    // topic to link statements.
    const bool inline_links = links_fit_inline(t);
    if (!inline_links)
      for (const Link& l : t.links)
        out += "link line=" + std::to_string(l.line) + " column=" + std::to_string(l.column) + " extent=" +
               std::to_string(l.extent) + " key=" + std::string(1, char(l.key)) + " target=" + target_word(l.target) +
               "\n";
    out += "text\n";
    for (size_t n = 0; n < t.lines.size(); ++n) {
      std::vector<const Link*> on_line;
      if (inline_links)
        for (const Link& l : t.links)
          if (l.line == int(n) + 1) on_line.push_back(&l);
      out += format_line(t.lines[n], t, on_line) + "\n";
    }
    out += "end\n";
  }
  return out;
}

}  // namespace helpc
