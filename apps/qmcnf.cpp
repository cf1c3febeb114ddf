// qmcnf: writes a settings file (as the builder's form would save it) from a
// readable "Field = value" text, so that settings can be kept in version
// control as text.  Usage: qmcnf SOURCE.txt OUTPUT.CNF
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "builder/settings.h"

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool parse_flag(const std::string& v, bool& out) {
  if (v == "on" || v == "yes" || v == "-1") out = true;
  else if (v == "off" || v == "no" || v == "0") out = false;
  else return false;
  return true;
}

bool parse_int(const std::string& v, int16_t& out) {
  try {
    size_t used = 0;
    long n = std::stol(v, &used, 0);
    if (used != v.size() || n < -32768 || n > 32767) return false;
    out = int16_t(n);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qmcnf SOURCE.txt OUTPUT.CNF\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "qmcnf: cannot read %s\n", argv[1]);
    return 1;
  }
  builder::Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  using Text = void (builder::Settings::*)(std::string_view);
  using Word = void (builder::Settings::*)(int16_t);
  using Flag = void (builder::Settings::*)(bool);
  const std::map<std::string, Text> texts = {
      {"DocumentName", &builder::Settings::set_document_name},
      {"CompanyName", &builder::Settings::set_company_name},
      {"InputFileName", &builder::Settings::set_input_file_name},
      {"ExeFileName", &builder::Settings::set_exe_file_name}};
  const std::map<std::string, Word> words = {
      {"MaxLines", &builder::Settings::set_max_lines},
      {"LeftMargin", &builder::Settings::set_left_margin},
      {"MonoTextColor", &builder::Settings::set_mono_text_color},
      {"ColorTextColor", &builder::Settings::set_color_text_color},
      {"MenuBackgroundColor", &builder::Settings::set_menu_background_color}};
  const std::map<std::string, Flag> flags = {
      {"FormFeedBreaks", &builder::Settings::set_form_feed_breaks},
      {"SkipMenu", &builder::Settings::set_skip_menu},
      {"PrintingEnabled", &builder::Settings::set_printing_enabled},
      {"TsrEnabled", &builder::Settings::set_tsr_enabled},
      {"ShowPageBreaks", &builder::Settings::set_show_page_breaks}};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    std::string key = eq == std::string::npos ? t : trim(t.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : trim(t.substr(eq + 1));
    bool ok = eq != std::string::npos;
    if (ok && texts.count(key)) {
      (s.*texts.at(key))(value);
    } else if (ok && words.count(key)) {
      int16_t n = 0;
      ok = parse_int(value, n);
      if (ok) (s.*words.at(key))(n);
    } else if (ok && flags.count(key)) {
      bool f = false;
      ok = parse_flag(value, f);
      if (ok) (s.*flags.at(key))(f);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "%s:%d: cannot use \"%s\"\n", argv[1], number, t.c_str());
      return 1;
    }
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(s.bytes, 1, sizeof s.bytes, out) != sizeof s.bytes ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "qmcnf: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
