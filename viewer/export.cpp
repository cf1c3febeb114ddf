/*
 * Writes the whole document as plain text, ANSI-coloured text or an HTML page. export_document
 * gathers output in one string, adds each page from the PageStore and hands the text to the writer
 * whenever it reaches 64 KiB and once at the end. put_line renders one stored line for the format,
 * through visible_line for the coloured ones; HTML colours come from kPalette, a hex table built
 * at compile time from pc::kPalette, and ANSI colours from sgr.
 */
#include "viewer/export.h"

#include <array>

#include "pc/cp437.h"
#include "viewer/line_view.h"
#include "pc/colours.h"

namespace viewer {

namespace {
// Output is handed to the writer each time it reaches this many bytes, 64 KiB.
constexpr size_t kChunk = 1 << 16;

// The palette as HTML writes it: #RRGGBB.
struct HexColour {
  // "#", six hex digits and a NUL; value-initialising the array supplies the NUL, so pc_colour can
  // return text as it is.
  char text[8];
};
constexpr std::array<HexColour, 16> make_hex_palette() {
  std::array<HexColour, 16> out{};
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t c[3] = {pc::kPalette[i].r, pc::kPalette[i].g, pc::kPalette[i].b};
    out[i].text[0] = '#';
    for (int j = 0; j < 3; ++j) {
      // Each channel byte becomes two hex digits, high nibble first: 170 gives "AA".
      out[i].text[1 + 2 * j] = kDigits[c[j] >> 4];
      out[i].text[2 + 2 * j] = kDigits[c[j] & 0x0F];
    }
  }
  return out;
}
constexpr std::array<HexColour, 16> kPalette = make_hex_palette();


std::string sgr(uint8_t attr) {
  // After pc::swap_red_blue, colours 0 to 7 take codes 30–37 and 40–47, and 8 to 15 take 90–97 and
  // 100–107: a foreground of 9 gives 91.
  const int fg = pc::swap_red_blue(attr & 0x0F), bg = pc::swap_red_blue((attr >> 4) & 0x0F);
  return "\x1b[" + std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8) + ";" +
         std::to_string(bg < 8 ? 40 + bg : 100 + bg - 8) + "m";
}

void utf8(std::string& out, char c) {
  const uint8_t b = uint8_t(c);
  // Printable ASCII passes as is; every other byte, control glyphs included, goes through the code
  // page 437 table.
  if (b >= 0x20 && b < 0x7F) out.push_back(c);
  else out += pc::cp437_to_utf8(b);
}

void html_char(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: utf8(out, c);
  }
}

std::string html_text(const std::string& s) {
  std::string out;
  for (char c : s) html_char(out, c);
  return out;
}

std::string classes(uint8_t attr) {
  static const char kHex[] = "0123456789ABCDEF";
  // Attribute 1Eh gives "fE b1", the names of the style rules html_head writes.
  return std::string("f") + kHex[attr & 0x0F] + " b" + kHex[attr >> 4];
}

std::string html_head(const Options& o, int pages, uint8_t base) {
  const std::string title = html_text(o.document_name.empty() ? std::string("Document") : o.document_name);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      title +
      "</title>\n<style>\n"
      "body{margin:1em;font-family:sans-serif}\n"
      "nav ol{display:flex;flex-wrap:wrap;gap:0 1ch;list-style:none;padding:0}\n"
      "section h2{font-size:1em;margin:1em 0 .25em}\n"
      "pre{font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,monospace;line-height:1.2;"
      "margin:0;padding:.25em 1ch;display:inline-block;min-width:80ch}\n";
  // One foreground and one background rule per palette colour, named as classes() names them.
  for (int i = 0; i < 16; ++i) {
    static const char kHex[] = "0123456789ABCDEF";
    out += std::string(".f") + kHex[i] + "{color:" + kPalette[i].text + "}.b" + kHex[i] + "{background-color:" +
           kPalette[i].text + "}\n";
  }
  out += "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
  if (!o.company_name.empty()) out += "<p>" + html_text(o.company_name) + "</p>\n";
  out += "<nav>\n<h2>Pages</h2>\n<ol>\n";
  // Each link targets the section id export_document writes for that page.
  for (int p = 1; p <= pages; ++p) {
    const std::string n = std::to_string(p);
    out += "<li><a href=\"#page-" + n + "\">" + n + "</a></li>\n";
  }
  out += "</ol>\n</nav>\n";
  (void)base;
  return out;
}

// One stored line in the chosen form, with its newline.
void put_line(std::string& out, const std::string& stored, ExportFormat format, uint8_t base) {
  if (format == ExportFormat::text) {
    // Tabs are kept as they are: the text's reader sets the stops.
    for (size_t i = 0; i < stored.size(); ++i) {
      // A 00h and its two value bytes are a stored colour code, left out of plain text.
      if (stored[i] == '\0') {
        i += 2;
        continue;
      }
      if (stored[i] == '\t') out.push_back('\t');
      else utf8(out, stored[i]);
    }
    out.push_back('\n');
    return;
  }
  const VisibleLine v = visible_line(stored, base);
  size_t end = v.text.size();
  // Trailing blanks in the base colour add nothing.
  while (end > 0 && v.text[end - 1] == ' ' && v.attrs[end - 1] == base) --end;
  size_t i = 0;
  while (i < end) {
    size_t j = i;
    while (j < end && v.attrs[j] == v.attrs[i]) ++j;
    if (format == ExportFormat::ansi) {
      out += sgr(v.attrs[i]);
      for (size_t k = i; k < j; ++k) utf8(out, v.text[k]);
    } else if (v.attrs[i] == base) {
      for (size_t k = i; k < j; ++k) html_char(out, v.text[k]);
    } else {
      out += "<span class=\"" + classes(v.attrs[i]) + "\">";
      for (size_t k = i; k < j; ++k) html_char(out, v.text[k]);
      out += "</span>";
    }
    i = j;
  }
  // The reset follows only a line that wrote something.
  if (format == ExportFormat::ansi && end > 0) out += "\x1b[0m";
  out.push_back('\n');
}
}  // namespace

const char* pc_colour(int nibble) { return kPalette[size_t(nibble & 0x0F)].text; }

bool export_document(PageStore& store, const Options& options, ExportFormat format, const ExportWriter& write,
                     std::string& error) {
  error.clear();
  const uint8_t base = options.colour_text;
  const int pages = store.page_count();
  std::string out;
  if (format == ExportFormat::html) {
    out = html_head(options, pages, base);
  } else {
    // Text and ANSI output start with the names as plain lines.
    if (!options.document_name.empty()) put_line(out, options.document_name, ExportFormat::text, base);
    if (!options.company_name.empty()) put_line(out, options.company_name, ExportFormat::text, base);
  }
  for (int p = 1; p <= pages; ++p) {
    const std::vector<std::string>* lines = store.page(p, error);
    // When a page cannot be had, what was gathered is still written, and false returns with error
    // as store.page left it.
    if (lines == nullptr) {
      write(out);
      return false;
    }
    const std::string n = std::to_string(p);
    if (format == ExportFormat::html)
      out += "<section id=\"page-" + n + "\">\n<h2>Page " + n + "</h2>\n<pre class=\"" + classes(base) + "\">\n";
    else
      out += std::string(60, '-') + " page " + n + " of " + std::to_string(pages) + "\n";
    for (const std::string& l : *lines) put_line(out, l, format, base);
    if (format == ExportFormat::html) out += "</pre>\n</section>\n";
    if (out.size() >= kChunk) {
      // A failed write returns false with error empty.
      if (!write(out)) return false;
      out.clear();
    }
  }
  if (format == ExportFormat::html) out += "</body>\n</html>\n";
  // The writer's answer on the last part is the result.
  return write(out);
}

}  // namespace viewer
